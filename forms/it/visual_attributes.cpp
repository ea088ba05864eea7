// Logical attributes of the terminal definition: the tables "merrow_logicals" and
// "cm_logicals" of the terminal resource file, the context's list of named attributes
// (positions never change; entries are only appended), the six built-in kinds, and an
// attribute applied to the current graphics context.
// Entry points: ittb_load_logical_attrs, ittb_free_attr_tables, ittb_lookup_logical_attr,
// ittb_find_attr_by_name, ittb_attr_at, ittb_builtin_attr, ittb_apply_attr_to_graphics.
#include "it.h"

#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "kolvane.h"
#include "langsupport.h"
#include "rem_ui.h"
#include "utt.h"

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
    for (const utt_attr_list &t : a->tables)
        if (uttlali(c->application, &t, name, out) == 0) return 0;
    return 14;
}

int32_t ittb_find_attr_by_name(hicgc c, const char *name)
{
    ittb_attrs *a = c->attributes;
    if (!a || !name || !*name) return 0;
    const size_t n = std::strlen(name);
    for (size_t i = 0; i < a->list.size(); ++i)
        if (ls_compare_texts(a->list[i].name.data(), a->list[i].name.size(), name, n, &c->language,
                             c->language_area) == 0)
            return int32_t(i) + 1;
    utt_logical_attr attr{};
    if (ittb_lookup_logical_attr(c, name, &attr) != 0) return 0;
    a->list.push_back({name, attr});
    return int32_t(a->list.size());
}

const utt_logical_attr *ittb_attr_at(hicgc c, int32_t position)
{
    const ittb_attrs *a = c->attributes;
    if (!a || position < 1 || position > int32_t(a->list.size())) return nullptr;
    return &a->list[size_t(position - 1)].attr;
}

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

int32_t ittb_apply_attr_to_graphics(hicgc c, const utt_logical_attr *attr)
{
    if (!attr || c->platform_kind == 5 || c->platform_kind == 6) return 0;
    ui_gc_attrs gc{};
    if ((attr->mask & 0x4) && attr->foreground) gc.mask |= 0x4, gc.foreground = attr->foreground;
    if ((attr->mask & 0x8) && attr->background) gc.mask |= 0x8, gc.background = attr->background;
    if ((attr->mask & 0x1) && attr->font) gc.mask |= 0x2, gc.font = attr->font;
    if ((attr->mask & 0x10) && attr->pattern.text) gc.mask |= 0x10, gc.pattern = attr->pattern;
    return gc.mask ? uigrs(c->application, &gc) : 0;
}
