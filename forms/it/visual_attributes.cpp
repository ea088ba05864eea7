// Logical attributes of the terminal definition: the tables "merrow_logicals" and
// "cm_logicals" of the terminal resource file, the context's list of named attributes
// (positions never change; entries are only appended), the six built-in kinds, and an
// attribute applied to the current graphics context.
// Entry points: ittb_load_logical_attrs, ittb_free_attr_tables, ittb_lookup_logical_attr,
// ittb_find_attr_by_name, ittb_attr_at, ittb_builtin_attr, ittb_apply_attr_to_graphics,
// itcn_lookup_name, itcn_entry_at, itcn_attr_font, itcn_read_view_attrs, itcn_apply_visual_attr.
#include "it.h"

#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "icvbaf.h"
#include "item_events.h"
#include "kolvane.h"
#include "kolvane_utility.h"
#include "langsupport.h"
#include "rem_ui.h"
#include "utt.h"

// Named terminal attributes are resolved through one object per context, which holds the two
// loaded tables, the list of attributes already found and the positions of the built-in kinds. A
// name is searched in the list first, then in the tables, and a hit is appended, so callers keep a
// 1-based position and 0 means none. A form's visual definition leads to such a position or to its
// own colours, pattern and font, and the result goes into the caller's record or onto the view.
// Loading comes before lookups and discards the positions handed out earlier.
struct ittb_attrs {
    utt_attr_list tables[2]{};  // "merrow_logicals", "cm_logicals"
    bool loaded = false;
    struct entry {
        std::string name;
        utt_logical_attr attr;
    };
    std::vector<entry> list;
    int32_t builtin[6]{};
    bool builtin_resolved[6]{};
};

namespace {

constexpr const char *kBuiltin[6] = {"Default",          "TextControlFailValidation", "PushButtonNonCurrent",
                                     "Field-Queryable",  "ItemQueryDisabled",         "NormalAttribute"};

void free_tables(hicgc c, ittb_attrs *a)
{
    // The flag is set only once both tables are in, so a half-finished load leaves nothing to
    // release here; ittb_load_logical_attrs gives back its first table itself.
    if (a->loaded)
        for (utt_attr_list &t : a->tables) uttlalf(c->application, &t);
    a->loaded = false;
}

}  // namespace

int32_t ittb_free_attr_tables(hicgc c)
{
    ittb_attrs *a = c->attributes;
    if (!a) return 0;
    free_tables(c, a);
    delete a;
    c->attributes = nullptr;
    return 0;
}

int32_t ittb_load_logical_attrs(hicgc c)
{
    ittb_free_attr_tables(c);
    auto *a = new (std::nothrow) ittb_attrs;
    if (!a) return 7;
    // The object is stored before the tables are read. After a failed load the context therefore
    // still holds one with loaded false: lookups answer 1, and the next load or free deletes it.
    c->attributes = a;
    ut_context *tk = c->application;
    auto *file = static_cast<rem_resource_file *>(c->resource_file);
    if (!tk || !file) return 14;
    ui_palette *display = uiwsdp(tk);
    if (uttlall(tk, display, file, "merrow_logicals", &a->tables[0]) != 0) return 14;
    if (uttlall(tk, display, file, "cm_logicals", &a->tables[1]) != 0) {
        uttlalf(tk, &a->tables[0]);
        return 14;
    }
    a->loaded = true;
    return 0;
}

int32_t ittb_lookup_logical_attr(hicgc c, const char *name, utt_logical_attr *out)
{
    ittb_attrs *a = c->attributes;
    if (!a || !a->loaded || !name || !*name) return 1;
    // The tables are tried in order, so a name in "merrow_logicals" hides the same name in
    // "cm_logicals".
    for (const utt_attr_list &t : a->tables)
        if (uttlali(c->application, &t, name, out) == 0) return 0;
    return 14;
}

int32_t ittb_find_attr_by_name(hicgc c, const char *name)
{
    ittb_attrs *a = c->attributes;
    if (!a || !name || !*name) return 0;
    const size_t n = std::strlen(name);
    // The list is compared by the rules of the context's language. The first name ever found gets
    // position 1, and asking for it again returns 1 from here without reading the tables.
    for (size_t i = 0; i < a->list.size(); ++i)
        if (ls_compare_texts(a->list[i].name.data(), a->list[i].name.size(), name, n, &c->language,
                             c->language_area) == 0)
            return int32_t(i) + 1;
    utt_logical_attr attr{};
    if (ittb_lookup_logical_attr(c, name, &attr) != 0) return 0;
    // Appending may move the vector's storage, so a pointer from ittb_attr_at must not be held
    // across a call that can add a name. Keep the position instead.
    a->list.push_back({name, attr});
    return int32_t(a->list.size());
}

const utt_logical_attr *ittb_attr_at(hicgc c, int32_t position)
{
    const ittb_attrs *a = c->attributes;
    // Position 1 reads list[0]. The 0 of a failed lookup gives null, so callers can pass a
    // lookup's result straight in.
    if (!a || position < 1 || position > int32_t(a->list.size())) return nullptr;
    return &a->list[size_t(position - 1)].attr;
}

// The kind is an index into kBuiltin: kind 2 looks up "PushButtonNonCurrent". A kind outside 0 to
// 5, or a name in neither table, gives null, and callers need a fallback.
const utt_logical_attr *ittb_builtin_attr(hicgc c, int32_t kind)
{
    ittb_attrs *a = c->attributes;
    if (!a || kind < 0 || kind > 5) return nullptr;
    if (!a->builtin_resolved[kind]) {
        a->builtin[kind] = ittb_find_attr_by_name(c, kBuiltin[kind]);
        // A name that is not found is looked up again next time.
        a->builtin_resolved[kind] = a->builtin[kind] != 0;
    }
    return ittb_attr_at(c, a->builtin[kind]);
}

// A member is passed on only when its mask bit is set and its value is not zero, so a zero colour
// counts as unset. With nothing to pass on, the toolkit is not called and the result is 0.
int32_t ittb_apply_attr_to_graphics(hicgc c, const utt_logical_attr *attr)
{
    if (!attr || c->platform_kind == ICPL_CHARACTER || c->platform_kind == ICPL_BLOCK) return 0;
    ui_gc_attrs gc{};
    if ((attr->mask & UTT_LA_FOREGROUND) && attr->foreground)
        gc.mask |= UIGCA_FOREGROUND, gc.foreground = attr->foreground;
    if ((attr->mask & UTT_LA_BACKGROUND) && attr->background)
        gc.mask |= UIGCA_BACKGROUND, gc.background = attr->background;
    if ((attr->mask & UTT_LA_FONT) && attr->font) gc.mask |= UIGCA_FONT, gc.font = attr->font;
    if ((attr->mask & UTT_LA_PATTERN) && attr->pattern.text) gc.mask |= UIGCA_PATTERN, gc.pattern = attr->pattern;
    return gc.mask ? uigrs(c->application, &gc) : 0;
}

// ---- a form's visual attribute definitions

int32_t itcn_lookup_name(hicgc c, const itcn_visual_def *defs, const char *name, int32_t count)
{
    if (!defs || !name || !*name) return 0;
    const size_t n = std::strlen(name);
    // Definitions without a name are skipped but still counted, so the result fits itcn_entry_at:
    // a match at defs[3] returns 4. The first of several equal names wins.
    for (int32_t i = 0; i < count; ++i) {
        const char *own = defs[i].name;
        if (own && *own && ics_compare(c, own, std::strlen(own), name, n, 1) == 0) return i + 1;
    }
    return 0;
}

const itcn_visual_def *itcn_entry_at(const itcn_visual_def *defs, int32_t index, int32_t count)
{
    return defs && index >= 1 && index <= count ? &defs[index - 1] : nullptr;
}

ui_font *itcn_attr_font(hicgc c, const itcn_visual_def *def)
{
    if (!def || !def->cache || !def->font_name || !*def->font_name || !c->application) return nullptr;
    // The font is looked up once per definition and kept in its cache. A lookup that gives null is
    // not remembered as such and is repeated on the next call.
    if (def->cache->font) return def->cache->font;
    ui_font_request r{};
    r.mask = UIFNR_FACE | UIFNR_SIZE | UIFNR_STYLE | UIFNR_WEIGHT;
    r.face = ui_string{const_cast<char *>(def->font_name), -1, 0};
    r.size = def->font_size > 0 ? def->font_size : -1;
    r.style = def->font_style;
    r.weight = def->font_weight > 0 ? def->font_weight : 5;
    if (def->font_spacing > 0) r.mask |= UIFNR_WIDTH, r.width = def->font_spacing;
    def->cache->font = uifnlk(c->application, &r);
    return def->cache->font;
}

int32_t itcn_read_view_attrs(hicgc c, ui_view *view, ui_view_attrs *out)
{
    *out = ui_view_attrs{};
    ut_context *tk = c->application;
    // The attributes come from the view's parent, not from the view itself. Without a toolkit,
    // view or parent the record stays empty and the result is 1.
    ui_view *parent = tk && view ? uivwgp(tk, view) : nullptr;
    if (!parent) return 1;
    out->mask = UIVA_FOREGROUND | UIVA_BACKGROUND | UIVA_PATTERN | UIVA_FONT | UIVA_CLASS_WORD2;
    return uivwg(tk, parent, out) != 0 ? 1 : 0;
}

namespace {

// A logical attribute into a view record, as the toolkit turns one into view attributes.
void copy_logical(hicgc c, const utt_logical_attr *a, ui_view_attrs *record)
{
    ut_logical_attrs l{};
    l.flags = a->mask;
    l.font = a->font;
    l.class_word = int16_t(a->terminal_attribute);
    l.foreground = a->foreground;
    l.background = a->background;
    l.pattern = a->pattern;
    utlgaa(c->application, &l, record);
}

void default_terminal_attribute(ui_view_attrs *record, int16_t attribute)
{
    record->mask |= UIVA_CLASS_WORD2;
    record->class_word2 = attribute;
}

}  // namespace

int32_t itcn_apply_visual_attr(hicgc c, const itcn_visual_def *def, int32_t number, int32_t from_list, int32_t kind,
                               ui_view *view, int16_t default_attribute, const itcn_visual_def *defs, int32_t count,
                               const int32_t *colours, ui_view_attrs *given)
{
    ut_context *tk = c->application;
    ui_view_attrs own{};
    ui_view_attrs *record = given;
    if (!record) {
        itcn_read_view_attrs(c, view, &own);
        record = &own;
    }
    const bool character = c->platform_kind == ICPL_CHARACTER || c->platform_kind == ICPL_BLOCK;
    // A number from the list that has no entry leaves the record as it was; neither the built-in
    // kind nor the default attribute is tried.
    if (number && from_list) {
        if (const utt_logical_attr *a = ittb_attr_at(c, number)) copy_logical(c, a, record);
    } else {
        if (number) def = itcn_entry_at(defs, number, count);
        if (!def) {
            if (const utt_logical_attr *a = ittb_builtin_attr(c, kind)) copy_logical(c, a, record);
            else default_terminal_attribute(record, default_attribute);
        } else if (character) {
            // The logical name is searched once per definition. Unlike a built-in kind, a name
            // that was not found is marked resolved too, and the built-in kind is used from then
            // on.
            if (def->cache && !def->cache->resolved) {
                def->cache->position = def->logical_name ? ittb_find_attr_by_name(c, def->logical_name) : 0;
                def->cache->resolved = true;
            }
            const utt_logical_attr *a = def->cache && def->cache->position ? ittb_attr_at(c, def->cache->position)
                                                                          : nullptr;
            if (!a) a = ittb_builtin_attr(c, kind);
            if (a) copy_logical(c, a, record);
            else default_terminal_attribute(record, default_attribute);
        } else {
            record->mask |= UIVA_FOREGROUND | UIVA_BACKGROUND | UIVA_PATTERN;
            if ((c->display_flags & ICVBAF_COLOUR_DISPLAY) && colours) {
                record->foreground = colours[def->foreground];
                record->background = colours[def->background];
            } else {
                // Without a colour display or colour table, the context's two colours serve:
                // colours[0] in front and colours[1] behind, exchanged for a swapped definition.
                const bool swapped = def->flags & ITCN_VISUAL_SWAPPED;
                record->foreground = int32_t(c->colours[swapped ? 1 : 0]);
                record->background = int32_t(c->colours[swapped ? 0 : 1]);
            }
            // 255 is tested before the limit, as it would otherwise be cut to 120 like other high
            // numbers: 200 gives the name of pattern 120.
            const char *pattern = def->pattern == 255 ? "transparent" : iwed_pattern_name(std::min(def->pattern, 120));
            record->pattern = ui_string{const_cast<char *>(pattern), -1, 0};
            if (ui_font *font = itcn_attr_font(c, def)) record->mask |= UIVA_FONT, record->font = font;
        }
    }
    // A caller that passes its own record only has it filled; no view is changed.
    if (given) return 0;
    const int status = tk && view ? uivws(tk, view, record) : 1;
    uivwf(tk, &own);
    return status != 0 ? 1 : 0;
}
