// Copies of layout definition objects inside their report: a new object of the same kind
// with a new item id and a unique name, its comment, pre- and post-code, its format trigger
// (in the layout) or button action as a program unit of its own, the kind's own fields, text
// segments, column maps and point arrays, in the layout or the parameter form.
//
// A copy either completes or leaves nothing behind: when any step fails, every object the
// copy made is detached, taken out of the module's lists and freed, so that no half-built
// object is ever saved with the report.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "converter.h"
#include "definition.h"

namespace {

bool failed(run_context *rc) { return (rc->pending_flags & ERR_PENDING_SET) != 0; }

// The objects a copy has made so far, undone together when it fails.
struct built_objects {
    run_context *rc;
    defhandle *module;
    std::vector<defhandle *> objects;

    defhandle *create(int32_t kind)
    {
        defhandle *h = nullptr;
        if (defobj_create(rc, module, kind, &h) == 0 && kind != DEFK_TEXT_SEGMENT && kind != DEFK_COLUMN_MAP)
            h = nullptr;
        if (h)
            objects.push_back(h);
        else if (!failed(rc))
            err_set_pending(rc, ERR_KIND_COMMON, 0);
        return h;
    }
    // Detaches the copy while all its parts still stand, then frees every object made,
    // last first.
    void undo()
    {
        if (objects.empty())
            return;
        defhandle *copy = objects.front();
        defobj_attach(rc, module, copy, 1);
        auto *o = static_cast<defobj_header *>(defmem_lock(rc, copy));
        // The segments and maps are freed as objects of their own: the owner's list only
        // refers to them.
        if (o && o->kind == DEFK_BOILERPLATE)
            calpclear(rc->ca, reinterpret_cast<defobj_boilerplate *>(o)->segments);
        if (o && o->kind == DEFK_GRAPHICS)
            calpclear(rc->ca, reinterpret_cast<defobj_graphics *>(o)->maps);
        defmem_unlock(rc, copy);
        auto *m = static_cast<defobj_module *>(defmem_lock(rc, module));
        for (auto it = objects.rbegin(); m && it != objects.rend(); ++it) {
            defhandle *h = *it;
            auto *object = static_cast<defobj_header *>(defmem_lock(rc, h));
            const int32_t kind = object ? object->kind : 0;
            defmem_unlock(rc, h);
            if (kind > 0 && kind < DEFK_COUNT && m->kind_lists[kind])
                calpfdelete(rc->ca, m->kind_lists[kind], reinterpret_cast<uintptr_t>(h));
            if (m->all_objects)
                calpfdelete(rc->ca, m->all_objects, reinterpret_cast<uintptr_t>(h));
            defobj_free(rc, h);
        }
        defmem_unlock(rc, module);
        objects.clear();
    }
};

// A copy of a handle of `size` bytes (null stays null).
defhandle *copy_bytes(run_context *rc, defhandle *source, size_t size)
{
    if (!source || size == 0)
        return nullptr;
    defhandle *copy = defmem_alloc(rc, size);
    if (!copy)
        return nullptr;
    std::memcpy(defmem_lock(rc, copy), defmem_lock(rc, source), size);
    defmem_unlock(rc, source);
    defmem_unlock(rc, copy);
    return copy;
}

// Copies the integer columns the record keeps among its stored columns.
bool copy_stored(run_context *rc, defobj_header *source, defobj_header *copy, std::initializer_list<const char *> columns)
{
    for (const char *column : columns) {
        uint32_t value = 0;
        if (defobj_stored_int_get(rc, source, column, &value) && !defobj_stored_int_set(rc, copy, column, value))
            return false;
    }
    return true;
}

// A text segment or column map of the source copied into the new owner's list.
bool copy_part(built_objects &built, defhandle *part, ca_list *list, uint32_t owner, bool column_map)
{
    run_context *rc = built.rc;
    auto *s = static_cast<defobj_text *>(defmem_lock(rc, part));
    const int32_t kind = s ? s->h.kind : 0;
    defmem_unlock(rc, part);
    defhandle *h = kind ? built.create(kind) : nullptr;
    if (!h)
        return false;
    s = static_cast<defobj_text *>(defmem_lock(rc, part));
    auto *c = static_cast<defobj_text *>(defmem_lock(rc, h));
    // A segment or map is found by its owner's item id, which it keeps as its own: with a
    // fresh id of its own it would be lost at the next save and reload.
    c->h.item_id = owner;
    c->seg_order = s->seg_order;
    c->h.tag = s->h.tag;
    c->h.display_tag = s->h.display_tag;
    c->text = defmem_dup(rc, s->text);
    bool ok = (!s->text || c->text) && (!column_map || copy_stored(rc, &s->h, &c->h, {"GUQ_COLID", "ZB_COLTYPE"}));
    defmem_unlock(rc, h);
    defmem_unlock(rc, part);
    if (ok && calpinsert(rc->ca, list, -2, reinterpret_cast<uintptr_t>(h)) != 0) {
        err_pending_from_common_area(rc);
        ok = false;
    }
    return ok;
}

struct part_copy {
    built_objects *built;
    ca_list *list;
    uint32_t owner;
};

// List walks over the source's segments and maps; a copy that fails stops the walk.
uintptr_t dflt_copy_text_segment(ca_context *, uintptr_t item, uintptr_t user)
{
    auto *p = reinterpret_cast<part_copy *>(user);
    return copy_part(*p->built, reinterpret_cast<defhandle *>(item), p->list, p->owner, false) ? 0 : 1;
}
uintptr_t dflt_copy_column_map(ca_context *, uintptr_t item, uintptr_t user)
{
    auto *p = reinterpret_cast<part_copy *>(user);
    return copy_part(*p->built, reinterpret_cast<defhandle *>(item), p->list, p->owner, true) ? 0 : 1;
}

bool copy_kind_fields(built_objects &built, defhandle *source, defhandle *copy, int32_t list_kind, uint32_t id)
{
    run_context *rc = built.rc;
    auto *s = static_cast<defobj_header *>(defmem_lock(rc, source));
    auto *c = static_cast<defobj_header *>(defmem_lock(rc, copy));
    const bool layout = list_kind == 4;
    bool ok = true;
    ca_list *parts = nullptr, *part_list = nullptr;
    const int32_t source_kind = s->kind;
    switch (source_kind) {
    case DEFK_BOILERPLATE: {
        auto *a = reinterpret_cast<defobj_boilerplate *>(s);
        auto *b = reinterpret_cast<defobj_boilerplate *>(c);
        b->type = a->type;
        b->alignment = a->alignment;
        b->num_points = a->num_points;
        b->points = copy_bytes(rc, a->points, static_cast<size_t>(a->num_points) * 8);
        ok = (!a->points || !a->num_points || b->points) && copy_stored(rc, s, c, {"GRAPH_TYPE"});
        if (layout) {
            b->min_widows = a->min_widows;
            b->max_lines = a->max_lines;
            b->linkedfile = defmem_dup(rc, a->linkedfile);
            ok = ok && (!a->linkedfile || b->linkedfile);
        }
        parts = a->segments;
        part_list = b->segments;
        break;
    }
    case DEFK_GRAPHICS: {
        auto *a = reinterpret_cast<defobj_graphics *>(s);
        auto *g = reinterpret_cast<defobj_graphics *>(c);
        g->zb_sloc = a->zb_sloc;
        g->zb_dname = defmem_dup(rc, a->zb_dname);
        g->zb_qname = defmem_dup(rc, a->zb_qname);
        ok = (!a->zb_dname || g->zb_dname) && (!a->zb_qname || g->zb_qname) && copy_stored(rc, s, c, {"GROUP_ID"});
        parts = a->maps;
        part_list = g->maps;
        break;
    }
    case DEFK_FRAME: {
        auto *a = reinterpret_cast<defobj_frame *>(s);
        auto *f = reinterpret_cast<defobj_frame *>(c);
        f->direction = a->direction;
        f->min_widows = a->min_widows;
        f->max_lines = a->max_lines;
        ok = copy_stored(rc, s, c, {"GROUP_ID", "BETWEEN_X", "BETWEEN_Y"});
        break;
    }
    case DEFK_MATRIX: {
        auto *a = reinterpret_cast<defobj_matrix *>(s);
        auto *x = reinterpret_cast<defobj_matrix *>(c);
        x->down_id = a->down_id;
        x->across_id = a->across_id;
        ok = copy_stored(rc, s, c, {"GROUP_ID"});
        break;
    }
    case DEFK_FIELD: {
        auto *a = reinterpret_cast<defobj_field *>(s);
        auto *f = reinterpret_cast<defobj_field *>(c);
        ok = copy_stored(rc, s, c, {"SOURCE_ID"});
        if (layout) {
            f->text_wrap = a->text_wrap;
            f->min_widows = a->min_widows;
            f->max_lines = a->max_lines;
            f->pgn_flags = a->pgn_flags;
            f->pgn_start = a->pgn_start;
            f->pgn_incr = a->pgn_incr;
            f->pgn_reset = a->pgn_reset;
            f->mask = defmem_dup(rc, a->mask);
            ok = ok && (!a->mask || f->mask) && copy_stored(rc, s, c, {"ALIGNMENT", "SPACING"});
        }
        break;
    }
    case DEFK_ANCHOR: {
        auto *a = reinterpret_cast<defobj_anchor *>(s);
        auto *n = reinterpret_cast<defobj_anchor *>(c);
        n->head_id = a->head_id;
        n->num_points = a->num_points;
        n->points = copy_bytes(rc, a->points, static_cast<size_t>(a->num_points) * 8);
        ok = (!a->points || !a->num_points || n->points) &&
             copy_stored(rc, s, c, {"TAIL_ID", "HEAD_EDGE", "TAIL_EDGE", "HEAD_PCT", "TAIL_PCT", "COLLAPSE"});
        break;
    }
    case DEFK_LAYOUT_GROUP:
        ok = copy_stored(rc, s, c, {"NCHILDREN"});
        break;
    case DEFK_BUTTON: {
        auto *a = reinterpret_cast<defobj_button *>(s);
        auto *b = reinterpret_cast<defobj_button *>(c);
        b->type = a->type;
        b->srcfile = defmem_dup(rc, a->srcfile);
        b->lookstr = defmem_dup(rc, a->lookstr);
        ok = (!a->srcfile || b->srcfile) && (!a->lookstr || b->lookstr) && copy_stored(rc, s, c, {"SOURCE", "ICONIC"});
        break;
    }
    default: break;
    }
    defmem_unlock(rc, copy);
    defmem_unlock(rc, source);
    if (ok && parts) {
        part_copy p{&built, part_list, id};
        ok = calpitrate(rc->ca, parts, source_kind == DEFK_BOILERPLATE ? dflt_copy_text_segment : dflt_copy_column_map,
                        reinterpret_cast<uintptr_t>(&p), 0) == 0;
    }
    return ok && !failed(rc);
}

std::string upper(std::string s)
{
    for (char &c : s)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// A unit name for the copy's unit of `type`: the copy's name followed by the unit kind's
// suffix, cut to 30 characters; when a unit of the module has that name, the name cut to 26
// characters and numbered.
std::string unit_name(run_context *rc, defhandle *module, const std::string &owner, uint8_t type)
{
    // The suffixes of the unit kinds: a format trigger's is kind 5's, a button action's kind 13's.
    const std::string suffix = msg_text(rc, type == DEFPU_BUTTON_ACTION ? 10377 : 10369);
    std::string name = (owner + suffix).substr(0, 30);
    std::vector<std::string> taken;
    auto *m = static_cast<defobj_module *>(defmem_lock(rc, module));
    ca_list *units = m ? m->kind_lists[DEFK_PROGRAM_UNIT] : nullptr;
    for (int32_t i = 0; units && i < calpnitems(rc->ca, units); ++i) {
        auto *u = reinterpret_cast<defhandle *>(calpitem(rc->ca, units, i));
        taken.push_back(upper(defmem_text(rc, static_cast<defobj_header *>(defmem_lock(rc, u))->name)));
        defmem_unlock(rc, u);
    }
    if (m)
        defmem_unlock(rc, module);
    const std::string prefix = name.substr(0, 26);
    for (int n = 1; n < 10000 && std::find(taken.begin(), taken.end(), upper(name)) != taken.end(); ++n) {
        char digits[16];
        std::snprintf(digits, sizeof digits, "%04d", n);
        name = prefix + digits;
    }
    return name;
}

// The unit's source with its own name (the first whole word equal to it, in any case)
// replaced by the new one.
std::string renamed_source(const std::string &source, const std::string &old_name, const std::string &new_name)
{
    auto word = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$' || c == '#'; };
    const std::string up = upper(source), target = upper(old_name);
    for (size_t at = target.empty() ? std::string::npos : up.find(target); at != std::string::npos;
         at = up.find(target, at + 1)) {
        const size_t end = at + target.size();
        if ((at == 0 || !word(source[at - 1])) && (end == source.size() || !word(source[end])))
            return source.substr(0, at) + new_name + source.substr(end);
    }
    return source;
}

// A copy of the unit bound to the source in the copy's slot of `type`: a program unit of the
// copy with the source's text under a name of its own. True when there is none to copy.
bool copy_unit(built_objects &built, defhandle *unit, defhandle *copy, uint32_t owner_id, uint8_t type)
{
    run_context *rc = built.rc;
    if (!unit)
        return true;
    auto *u = static_cast<defobj_text *>(defmem_lock(rc, unit));
    const std::string old_name = defmem_text(rc, u->h.name), source = defmem_text(rc, u->text);
    defmem_unlock(rc, unit);
    const std::string owner = defmem_text(rc, static_cast<defobj_header *>(defmem_lock(rc, copy))->name);
    defmem_unlock(rc, copy);
    const std::string name = unit_name(rc, built.module, owner, type);
    defhandle *h = built.create(DEFK_PROGRAM_UNIT);
    if (!h)
        return false;
    auto *c = static_cast<defobj_text *>(defmem_lock(rc, h));
    c->object_id = owner_id;
    c->type = type;
    c->h.name = defmem_strdup(rc, name.c_str());
    c->text = defmem_strdup(rc, renamed_source(source, old_name, name).c_str());
    const bool ok = c->h.name && c->text;
    defmem_unlock(rc, h);
    auto *o = static_cast<defobj_header *>(defmem_lock(rc, copy));
    if (type == DEFPU_BUTTON_ACTION)
        reinterpret_cast<defobj_button *>(o)->action = h;
    else
        o->format_trigger = h;
    defmem_unlock(rc, copy);
    return ok;
}

bool copyable(int32_t kind)
{
    switch (kind) {
    case DEFK_BOILERPLATE: case DEFK_GRAPHICS: case DEFK_FRAME: case DEFK_MATRIX: case DEFK_FIELD:
    case DEFK_ANCHOR: case DEFK_LAYOUT_GROUP: case DEFK_BUTTON: return true;
    default: return false;
    }
}

} // namespace

std::string dflt_unique_unit_name(run_context *rc, defhandle *module, const std::string &owner, uint8_t type)
{
    return unit_name(rc, module, owner, type);
}

std::string dflt_unit_source_renamed(const std::string &source, const std::string &old_name,
                                     const std::string &new_name)
{
    return renamed_source(source, old_name, new_name);
}

uint32_t dflt_copy_definition_object(run_context *rc, defhandle *module, int32_t list_kind, defhandle *source,
                                     defhandle **out)
{
    *out = nullptr;
    auto *s = static_cast<defobj_header *>(defmem_lock(rc, source));
    const int32_t kind = s ? s->kind : 0;
    defhandle *name = s ? s->name : nullptr;
    defhandle *comment = s ? s->comment : nullptr;
    defmem_unlock(rc, source);
    if (!copyable(kind) || (list_kind != 4 && list_kind != 5)) {
        if (!failed(rc))
            err_set_pending(rc, ERR_KIND_REPORT, 1064);
        return 0;
    }
    built_objects built{rc, module, {}};
    defhandle *copy = built.create(kind);
    bool ok = copy != nullptr;
    uint32_t id = 0;
    if (ok) {
        auto *c = static_cast<defobj_header *>(defmem_lock(rc, copy));
        id = c->item_id;
        s = static_cast<defobj_header *>(defmem_lock(rc, source));
        c->tag = s->tag;
        c->display_tag = s->display_tag;
        c->format_flags = list_kind == 4 ? s->format_flags : DEF_IN_PARAM_FORM;
        c->pre_code = defmem_dup(rc, s->pre_code);
        c->post_code = defmem_dup(rc, s->post_code);
        ok = (!s->pre_code || c->pre_code) && (!s->post_code || c->post_code);
        defmem_unlock(rc, source);
        defmem_unlock(rc, copy);
    }
    if (ok && name) {
        const char *text = static_cast<const char *>(defmem_lock(rc, name));
        const std::string base = text ? text : "";
        defmem_unlock(rc, name);
        ca_list *names = defobj_get_child_list(rc, module, list_kind);
        defhandle *entry = names ? defobj_add_list_name(rc, names, base.c_str()) : nullptr;
        ok = entry && !failed(rc);
        if (ok)
            defobj_move_attachment(rc, entry, copy);
    }
    if (ok && comment) {
        defhandle *note = built.create(DEFK_COMMENT);
        ok = note != nullptr;
        if (ok) {
            auto *from = static_cast<defobj_text *>(defmem_lock(rc, comment));
            auto *to = static_cast<defobj_text *>(defmem_lock(rc, note));
            to->object_id = id;
            to->text = defmem_dup(rc, from->text);
            ok = !from->text || to->text;
            defmem_unlock(rc, note);
            defmem_unlock(rc, comment);
            static_cast<defobj_header *>(defmem_lock(rc, copy))->comment = note;
            defmem_unlock(rc, copy);
        }
    }
    ok = ok && copy_kind_fields(built, source, copy, list_kind, id);
    // The format trigger in the layout only; a button's action in both.
    if (ok) {
        s = static_cast<defobj_header *>(defmem_lock(rc, source));
        defhandle *trigger = list_kind == 4 ? s->format_trigger : nullptr;
        defhandle *action = kind == DEFK_BUTTON ? reinterpret_cast<defobj_button *>(s)->action : nullptr;
        defmem_unlock(rc, source);
        ok = copy_unit(built, trigger, copy, id, DEFPU_FORMAT_TRIGGER) &&
             copy_unit(built, action, copy, id, DEFPU_BUTTON_ACTION) && !failed(rc);
    }
    if (!ok) {
        if (!failed(rc))
            err_set_pending(rc, ERR_KIND_COMMON, 0);
        built.undo();
        return 0;
    }
    *out = copy;
    return id;
}
