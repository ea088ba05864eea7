// The layout instance tree of a run: each page region's objects, as the layout ordering
// left them, become instances of the formatter's types under the region's root, depth first:
// a frame's contents (its enclosed objects) inside it, the objects anchored to an object
// beside it in the same parent. Repeating frames are bound to their run-time groups, fields
// and buttons to their source columns or page numbers, text boilerplate is split into lines
// with one font run per text segment in its display tag's font, every instance takes its
// display tag's line and fill attributes, and every named instance is entered by its name.
//
// Entry points: rtinst_build_regions, rtinst_build_regions_kept, rtinst_build_tree,
// rtinst_direction_code.
#include <algorithm>
#include <functional>
#include <optional>
#include <string_view>
#include <unordered_map>

#include "definition.h"
#include "langsupport.h"
#include "query_files.h"
#include "run_model.h"
#include "k25_messages.h"

// The print direction of a frame's DIRECTION: its low byte the first direction, its high
// byte what follows when a line is full.
uint16_t rtinst_direction_code(uint16_t direction)
{
    const uint8_t low = direction & 0xFF, high = direction >> 8;
    if (low & 0x1)
        return (high & 0x4) ? 2 : (high & 0x8) ? 1 : 0;
    if (low & 0x2)
        return (high & 0x4) ? 5 : (high & 0x8) ? 4 : 3;
    if (low & 0x4)
        return (high & 0x2) ? 8 : (high & 0x1) ? 7 : 6;
    if (low & 0x8)
        return (high & 0x2) ? 11 : (high & 0x1) ? 10 : 9;
    return 0;
}

namespace {

struct Walk {
    rtm_model &m;
    rtm_definition &def;
    rti_layout &layout;
    std::vector<rtm_group *> sources;  // the enclosing repeating frames' groups, innermost last
    uint8_t region = 1;
    std::vector<const rtm_defobj *> enclosing;  // the frames being walked, innermost last
    int64_t origin_x = 0, origin_y = 0;         // of the innermost frame, where unanchored objects are measured from
    rti_group_cursor *group_cursor = nullptr, *cross_cursor = nullptr;
    // The message texts the tags' names are compared with, read once a walk: every field and
    // text run compares its tag against a dozen of them.
    mutable std::vector<std::pair<int32_t, std::string>> messages = {};
    // The fonts the display tags resolved to, by tag, resolved once a walk: the tag, the
    // output kind and the layout's unit, all the font depends on, stay as they are while the
    // walk lasts, and many fields and text runs share a tag.
    mutable std::vector<std::pair<const rtm_defobj *, rti_font>> fonts = {};
    // The pen and fill attributes each display tag gives an instance, by tag, worked out once
    // a walk: they depend on the tag, the output kind and the layout's unit alone.
    struct tag_look {
        const rtm_defobj *tag;
        int32_t line_width;
        uint8_t attributes[10];
        uint8_t fill;
    };
    mutable std::vector<tag_look> looks = {};
    // The live anchors by the item id of their tail, the first of the definition's order for
    // each, found once a walk when its first instance looks for its anchor: every instance
    // looks, and a search of all the anchors for each would cost anchors times instances.
    mutable std::optional<std::unordered_map<uint32_t, const rtm_defobj *>> anchor_of_tail = {};
    // The walk read something besides the view and the model that may change between runs (a
    // linked file's text, a document found along the search path): its trees are not kept.
    bool read_outside = false;
};

rti_graphics_hooks g_graphics;

// A run-debug warning goes to the formatter's warning call, whose user may cancel the run.
int32_t warn(Walk &w, int32_t number, const std::string &a0, const std::string &a1 = "")
{
    run_context *rc = w.m.rc;
    if (!rc->warn_or_ask_cancel)
        return 0;
    err_set_message_arg(rc, 1, a1.c_str(), 1);
    return rc->warn_or_ask_cancel(rc, number, a0.c_str()) == 99 ? rtm_fail(rc, K25_RUN_WAS_CANCELLED) : 0;
}

// In character output a layout that asks for it shows graphics as boxes.
bool boxed(const Walk &w) { return !w.m.bitmap && (w.m.run_flags & 0x200); }

// A group column shown under the enclosing group sources must belong to one of their groups
// or to a group above one of them; a cross-product summary, each dimension its computation
// runs over. 0, `not_dimension` when the summary is not one of its cross product's, or
// `unreachable`; the caller has set argument 1.
int32_t rtinst_check_source_group(Walk &w, const rtm_column *c, const std::vector<rtm_group *> &sources,
                                  int32_t not_dimension, int32_t unreachable, const std::string &name)
{
    if (c->owner_class != RTM_OWNER_GROUP || !c->group)
        return 0;
    std::vector<const rtm_group *> groups{c->group};
    if (c->group->kind == RTO_CROSS_GROUP) {
        const rtm_group &x = *c->group;
        auto at = std::find(x.summaries.begin(), x.summaries.end(), static_cast<uint16_t>(c->computation));
        if (c->computation < 0 || at == x.summaries.end() || x.dimension_maps.size() <= size_t(at - x.summaries.begin()))
            return rtm_fail(w.m.rc, not_dimension, name.c_str(), c->display_name.c_str());
        groups.clear();
        // A summary takes part in the dimensions its product order lists, not every one the
        // map carries.
        for (const rtm_dimension_entry &e : x.dimension_maps[size_t(at - x.summaries.begin())])
            if (e.listed && e.position < x.dimensions.size())
                groups.push_back(x.dimensions[e.position]);
    }
    for (const rtm_group *g : groups)
        if (std::none_of(sources.rbegin(), sources.rend(), [&](const rtm_group *s) { return group_encloses(g, s); }))
            return rtm_fail(w.m.rc, unreachable, name.c_str(), c->display_name.c_str());
    return 0;
}

// The dimension of a cross product a group stands in: the outermost of its parents in the
// same cross product.
const rtm_group *dimension_of(const rtm_group *g)
{
    while (g->parent && g->parent->cross == g->cross)
        g = g->parent;
    return g;
}

// The run-time group a repeating frame or graphics document reads. A group of a cross
// product must not be enclosed by itself, and the dimension it stands in (after the groups
// directly above it that enclose it) by no frame further out. 0, `missing` or `misplaced`.
int32_t rtinst_find_enclosing_group(Walk &w, int64_t id, int32_t missing, int32_t misplaced, const std::string &name,
                                    rtm_group *&out)
{
    auto it = w.m.group_by_id.find(static_cast<int32_t>(id));
    if (it == w.m.group_by_id.end())
        return rtm_fail(w.m.rc, missing, name.c_str());
    rtm_group *g = it->second;
    if (g->cross) {
        const rtm_group *candidate = g;
        auto s = w.sources.rbegin();
        for (; s != w.sources.rend(); ++s) {
            if (*s == g)
                return rtm_fail(w.m.rc, misplaced, name.c_str());
            if (candidate->parent != *s)
                break;
            candidate = *s;
        }
        for (; s != w.sources.rend(); ++s)
            if (dimension_of(*s) == dimension_of(candidate))
                return rtm_fail(w.m.rc, misplaced, name.c_str());
    }
    out = g;
    return 0;
}

// Opens the group-instance cursor a repeating frame's contents read their group through; a
// group of a cross product reads it inside the cross product's cursor, made once for the
// frames of one cross product nested in each other.
void rtinst_open_group_cursor(Walk &w, const rtm_defobj &frame, rtm_group *g)
{
    auto make = [&](rtm_group *group, rti_group_cursor *outer, rti_group_cursor *cross, uint8_t flag) {
        w.layout.cursors.push_back(std::make_unique<rti_group_cursor>());
        rti_group_cursor &c = *w.layout.cursors.back();
        c.group = group;
        c.outer = outer;
        c.cross = cross;
        c.flag = flag;
        c.ready = 1;
        return &c;
    };
    if (g->cross) {
        const uint8_t flag = (frame.state & 0x10) ? 1 : 0;
        if (!w.cross_cursor || w.cross_cursor->group != g->cross)
            w.cross_cursor = make(g->cross, w.group_cursor, nullptr, flag);
        w.group_cursor = make(g, w.group_cursor, w.cross_cursor, flag);
        return;
    }
    w.group_cursor = make(g, w.cross_cursor ? w.cross_cursor : w.group_cursor, nullptr, 0);
    w.cross_cursor = nullptr;
}

const rtm_defobj *display_tag(const Walk &w, int64_t id)
{
    auto it = w.def.tags.find(static_cast<uint32_t>(id));
    return it == w.def.tags.end() ? nullptr : &it->second;
}

std::string trimmed(const char *text)
{
    std::string s = text ? text : "";
    const size_t first = s.find_first_not_of(' ');
    if (first == std::string::npos)
        return std::string();
    return s.substr(first, s.find_last_not_of(' ') - first + 1);
}

const std::string &message(const Walk &w, int32_t number)
{
    for (const auto &[n, text] : w.messages)
        if (n == number)
            return text;
    return w.messages.emplace_back(number, msg_text(w.m.rc, number)).second;
}

bool names(const Walk &w, const std::string &text, int32_t number)
{
    return defobj_compare_texts(w.m.rc, text.c_str(), message(w, number).c_str()) == 0;
}

// A tag of character kind carries its own character attributes: a CM_TEXT other than the
// bitmap label, or in a character-cell layout no CM_TEXT at all.
bool character_kind(const Walk &w, const rtm_defobj *tag)
{
    if (tag && tag->t("CM_TEXT"))
        return !names(w, tag->t("CM_TEXT"), 22041);
    return w.def.layout.units == DEFUNIT_CHAR;
}

void tag_look_of(const Walk &w, Walk::tag_look &i, const rtm_defobj *tag)
{
    const bool chars = character_kind(w, tag);
    const bool border = chars && tag && names(w, trimmed(tag->t("CM_BORD")), 11980);
    const bool filled = chars && tag && names(w, trimmed(tag->t("CM_FILL")), 11970);
    if (!w.m.bitmap) {
        if (chars) {
            i.line_width = border;
            i.fill = filled;
        } else if (tag) {
            i.line_width = (w.m.run_flags & 0x400) && tag->n("PENWID") ? 1 : 0;
            i.fill = tag->n("FILLPAT") != 255;
        }
        return;
    }
    if (chars) {
        const uint8_t plain[10] = {0, 1, static_cast<uint8_t>(border ? 1 : 255), 0, 1,
                                   static_cast<uint8_t>(filled ? 0 : 255), 0, 0, 32, 0};
        std::copy(std::begin(plain), std::end(plain), i.attributes);
        return;
    }
    if (!tag)
        return;
    i.line_width = static_cast<int32_t>(tag->n("PENWID"));
    static constexpr rtm_column_name columns[9] = {"LINEFORE", "LINEBACK",  "LINEPAT",  "FILLFORE", "FILLBACK",
                                                   "FILLPAT",  "DASHSTYLE", "CAPSTYLE", "JOINSTYLE"};
    for (int k = 0; k < 9; ++k)
        i.attributes[k] = static_cast<uint8_t>(tag->n(columns[k]));
    i.attributes[9] = static_cast<uint8_t>(tag->n("ADD_FLAGS") & 0x38);
}

// A new instance takes its tag's look, the same for every instance of the tag.
void tag_attributes(const Walk &w, rti_instance &i, const rtm_defobj *tag)
{
    auto kept = std::find_if(w.looks.begin(), w.looks.end(), [&](const Walk::tag_look &l) { return l.tag == tag; });
    if (kept == w.looks.end()) {
        Walk::tag_look look{tag, 0, {}, 0};
        tag_look_of(w, look, tag);
        kept = w.looks.insert(w.looks.end(), look);
    }
    i.line_width = kept->line_width;
    std::copy(std::begin(kept->attributes), std::end(kept->attributes), i.attributes);
    i.fill = kept->fill;
}

// The display tag as the definition layer keeps it, for its font resolution.
struct TagRecord {
    run_context *rc;
    defobj_display_tag tag{};
    TagRecord(run_context *c, const rtm_defobj &t) : rc(c)
    {
        auto text = [&](const rtm_column_name &column) {
            const char *v = t.t(column);
            return v ? defmem_strdup(rc, v) : nullptr;
        };
        tag.cm_text = text("CM_TEXT");
        tag.cm_fill = text("CM_FILL");
        tag.cm_bord = text("CM_BORD");
        static constexpr rtm_column_name fonts[6] = {"FONTFACE",   "FONTSIZE", "FONTSTYLE",
                                                     "FONTWEIGHT", "CHARSET",  "CHARWIDTH"};
        for (int k = 0; k < 6; ++k)
            tag.attributes[DEFTAG_FONTFACE + k] = static_cast<uint16_t>(t.n(fonts[k]));
        tag.penwid = static_cast<int32_t>(t.n("PENWID"));
        tag.add_flags = static_cast<uint32_t>(t.n("ADD_FLAGS"));
    }
    ~TagRecord()
    {
        for (defhandle *h : {tag.cm_text, tag.cm_fill, tag.cm_bord})
            if (h)
                defmem_free(rc, h);
    }
};

// The font of a display tag: in character output the character attribute its name gives, in
// bitmap output a character-cell font by its CM_TEXT or the font the tag asks for. 0 or 1352.
int32_t resolve_tag_font(const Walk &w, const rtm_defobj *tag, rti_font &out)
{
    run_context *rc = w.m.rc;
    const bool chars = character_kind(w, tag);
    if (w.m.bitmap && chars) {
        const std::string name = trimmed(tag ? tag->t("CM_TEXT") : nullptr);
        const std::pair<int32_t, uint8_t> cells[] = {{11951, 1}, {11953, 2}, {11952, 4}, {11956, 3},
                                                     {11954, 5}, {11955, 6}, {11957, 7}};
        out.attribute = 0;
        for (const auto &[number, code] : cells)
            if (names(w, name, number))
                out.attribute = code;
        return 0;
    }
    std::string name;
    if (chars) {
        name = tag && tag->t("CM_TEXT") ? tag->t("CM_TEXT") : message(w, K25_PLAIN_11950);
    } else if (tag) {
        TagRecord record(rc, *tag);
        char *found = nullptr;
        // A bitmap run lays its pages out on its measuring printer, so its device is known.
        if (uint32_t status = rtm_resolve_font(rc, &record.tag, w.m.bitmap ? 1 : 0, &found))
            return static_cast<int32_t>(status);
        if (!found)
            return rtm_fail(rc, K25_NO_FONT_CAN_BE_FOUND_FOR);
        name = found;
        rmem_free(rc, found);
    } else {
        name = message(w, K25_PLAIN_11950);
    }
    const std::pair<int32_t, uint8_t> attributes[] = {{11950, 0}, {11953, 2}, {11951, 1}, {11956, 3},
                                                      {11952, 4}, {11955, 6}, {11954, 5}, {11957, 7},
                                                      {11958, 0}};
    const std::string plain = trimmed(name.c_str());
    bool attribute = false;
    for (const auto &[number, code] : attributes)
        if (names(w, plain, number)) {
            attribute = true;
            if (!w.m.bitmap)
                out.attribute = code;
        }
    if (w.m.bitmap) {
        out.name = name;
        // A name the toolkit found is a face, printed in the tag's own size and look.
        if (!attribute && tag) {
            out.face = true;
            out.size = static_cast<int32_t>(tag->n("FONTSIZE"));
            out.style = static_cast<int32_t>(tag->n("FONTSTYLE"));
            out.weight = static_cast<int32_t>(tag->n("FONTWEIGHT"));
        }
    }
    return 0;
}

// The tag's font as resolve_tag_font gives it, kept for the walk once found.
int32_t rtinst_resolve_font(const Walk &w, const rtm_defobj *tag, rti_font &out)
{
    for (const auto &[kept, font] : w.fonts)
        if (kept == tag) {
            out = font;
            return 0;
        }
    rti_font font;
    if (int32_t r = resolve_tag_font(w, tag, font))
        return r;
    out = w.fonts.emplace_back(tag, std::move(font)).second;
    return 0;
}

// The instance's place against its parent: the first live anchor that names it as its tail,
// else the innermost frame's origin.
void anchor(const Walk &w, rti_instance &i, const rti_instance &parent)
{
    const int64_t own[4] = {i.x, i.y, i.width, i.height};
    const bool cells = w.def.layout.units == DEFUNIT_CHAR;
    if (!w.anchor_of_tail) {
        w.anchor_of_tail.emplace();
        for (uint32_t id : w.def.anchors)
            if (const rtm_defobj *a = w.def.find(id); a && !(a->state & 0x10))
                w.anchor_of_tail->emplace(static_cast<uint32_t>(a->n("TAIL_ID")), a);
    }
    if (auto found = w.anchor_of_tail->find(i.item_id); found != w.anchor_of_tail->end()) {
        const rtm_defobj *a = found->second;
        const int64_t head[4] = {parent.x, parent.y, parent.width, parent.height};
        rtinst_anchor_offsets(head, a->n("HEAD_PCT"), a->n("HEAD_EDGE"), own, a->n("TAIL_PCT"), a->n("TAIL_EDGE"), i,
                              cells);
        i.anchor_across[5] = (a->n("COLLAPSE") & 0x1) ? 1 : 0;
        i.anchor_down[5] = (a->n("COLLAPSE") & 0x2) ? 1 : 0;
        return;
    }
    const int64_t origin[4] = {w.origin_x, w.origin_y, 0, 0};
    rtinst_anchor_offsets(origin, 0, 1, own, 0, 1, i, cells);
}

uint32_t format_flags(const rtm_defobj *o) { return o ? static_cast<uint32_t>(o->n("FORMATFLAG")) : 0; }

// Arguments 0 and 1 of the placement messages: the object and what encloses it.
void rtinst_set_enclosing_args(run_context *rc, const char *object, const char *enclosing)
{
    err_set_message_arg(rc, 0, object, 1);
    err_set_message_arg(rc, 1, enclosing, 1);
}

// The instance's rectangle, and the checks that it fits where it is put: grown by its line,
// it must fit the parent's size when an object encloses it (1211) and lie inside its frame
// otherwise (1212), unless either side may grow that way; scaled into character cells it must
// keep a width and height (1219).
int32_t rtinst_place_and_anchor(Walk &w, rti_instance &i, const rtm_defobj &o, const rti_instance &parent,
                                const rtm_defobj *tag, const rtm_defobj *enclosing)
{
    run_context *rc = w.m.rc;
    const rtm_layout_view &l = w.def.layout;
    const int64_t line = i.line_width;
    const bool is_line = o.kind == DEFK_BOILERPLATE && o.n("TYPE") == 2;
    // Directly in a page region the region stands for the enclosing object.
    static const int32_t region_names[4] = {22221, 22222, 22224, 22225};
    auto misplaced = [&](int32_t number) {
        const std::string &outer = enclosing ? enclosing->name : message(w, region_names[(w.region - 1) & 3]);
        rtinst_set_enclosing_args(rc, o.name.c_str(), outer.c_str());
        err_set_pending(rc, ERR_KIND_REPORT, static_cast<uint32_t>(number));
        return number;
    };
    const int64_t *within = nullptr;
    const int64_t parent_rect[4] = {parent.x, parent.y, parent.width, parent.height};
    int64_t g[4];
    i.x = o.n("X");
    i.y = o.n("Y");
    i.width = o.n("WD");
    i.height = o.n("HT");
    if (l.units == DEFUNIT_CHAR || w.m.page.scaled) {
        int64_t r[4] = {i.x, i.y, i.width, i.height};
        within = parent_rect;
        if (w.m.page.scaled) {
            auto across = [&](int64_t v) {
                return int64_t{hfk_scale_units(rc, static_cast<int32_t>(v), l.char_wid, l.page_wid)};
            };
            auto down = [&](int64_t v) {
                return int64_t{hfk_scale_units(rc, static_cast<int32_t>(v), l.char_hgt, l.page_hgt)};
            };
            const int64_t x = across(r[0]), y = down(r[1]);
            r[2] = across(r[0] + r[2]) - x;
            r[3] = down(r[1] + r[3]) - y;
            r[0] = x;
            r[1] = y;
            std::copy(r, r + 4, i.cells);
            within = parent.cells;
            if ((r[2] <= 0 || r[3] <= 0) && !(o.state & 0x08) && !is_line)
                return misplaced(1219);
        }
        g[0] = r[0] - line;
        g[1] = r[1] - line;
        g[2] = r[2] + 2 * line;
        g[3] = r[3] + 2 * line;
    } else {
        within = parent_rect;
        g[0] = i.x - line / 2;
        g[1] = i.y - line / 2;
        g[2] = i.width + line;
        g[3] = i.height + line;
        // A line without caps keeps its length along the axis it runs.
        if (is_line && (!tag || tag->n("CAPSTYLE") == 0)) {
            if (i.width == 0) {
                g[1] = i.y;
                g[3] = i.height;
            } else if (i.height == 0) {
                g[0] = i.x;
                g[2] = i.width;
            }
        }
    }
    const uint32_t flags = format_flags(&o);
    const uint32_t outer_flags = format_flags(w.enclosing.empty() ? nullptr : w.enclosing.back());
    if (i.role == 1) {
        if ((g[2] > within[2] && !(outer_flags & 0x1) && !(flags & 0x2)) ||
            (g[3] > within[3] && !(outer_flags & 0x4) && !(flags & 0x8)))
            return misplaced(1211);
    } else {
        const bool across = !(outer_flags & 0x1) && !(flags & 0x2002) &&
                            (g[0] < within[0] || g[0] + g[2] > within[0] + within[2]);
        const bool down = !(outer_flags & 0x4) && !(flags & 0x2008) &&
                          (g[1] < within[1] || g[1] + g[3] > within[1] + within[3]);
        if (across || down)
            return misplaced(1212);
    }
    anchor(w, i, parent);
    return 0;
}

// Puts the instance at the head of the list of its parent it belongs to: an enclosed object's
// fixed, forced or ordinary children, a frame's fixed children or contents, a repeating
// frame's second contents list or contents.
void link(rti_instance &i, rti_instance &parent, const rtm_defobj &o, const rtm_defobj *enclosing, bool forced_mark)
{
    const uint32_t flags = format_flags(&o);
    const bool forced = (flags & 0x40000) || forced_mark;
    auto front = [&](std::vector<rti_instance *> &list) { list.insert(list.begin(), &i); };
    i.parent = &parent;
    if (i.role == 1) {
        if (flags & 0x2000) {
            front(parent.fixed_children);
        } else if (forced) {
            i.forced = 1;
            parent.has_forced_children = 1;
            front(parent.forced_children);
        } else {
            front(parent.ordinary_children);
        }
    } else if (flags & 0x2000) {
        front(i.role == 4 ? parent.fixed_contents : parent.fixed_children);
    } else {
        front(parent.frame_contents);
        if (forced) {
            i.forced = 1;
            parent.contents_forced = 1;
        }
    }
    if (forced_mark) {
        i.forced = 1;
        if (i.type == RTI_REPEATING_FRAME)
            i.keep_first = 1;
        else if (i.type == RTI_TEXT || i.type == RTI_FIELD)
            i.widow = 1;
    }
    // Kept with the frame around it: formatted as a member of the nearest frame's contents.
    if ((flags & 0x20000000) && i.role != 3 && i.role != 4)
        for (rti_instance *a = &parent; a; a = a->parent)
            if (a->role == 3 || a->role == 4) {
                i.parent = a->parent;
                i.role = a->role;
                break;
            }
    // An object made for the run inside a down-printing frame made for it stays at the
    // frame's first or last record.
    if (o.state & 0x08) {
        if (enclosing && (enclosing->flags & 0x10) && (enclosing->n("DIRECTION") & 0x1) && i.role == 1) {
            i.role = 2;
            if (flags & 0x100) {
                i.page_placement = 5;
            } else if (flags & 0x800) {
                i.page_placement = 6;
                i.anchor_down[4] = 0;
            }
        }
        if (o.n("DIRECTION") == 0 && (flags & 0x800))
            i.anchor_across[4] = 0;
    }
}

// What every instance takes of its object: sizing, place, texts run around its formatting,
// order, its format trigger, and the flags the formatter reads; then it is linked into its
// parent. 0, 1211, 1212, 1216 or 1219.
int32_t rtinst_create(Walk &w, rti_instance &i, const rtm_defobj &o, rti_instance &parent, const rtm_defobj *tag,
                      const rtm_defobj *enclosing, bool forced_mark)
{
    run_context *rc = w.m.rc;
    const uint32_t flags = format_flags(&o);
    i.region = w.region;
    i.cursor = w.group_cursor;
    i.keep = (flags & 0x2000) && (flags & 0x4000);
    i.vertical_sizing = rtinst_vertical_sizing_code(flags);
    i.horizontal_sizing = rtinst_horizontal_sizing_code(flags);
    if (int32_t r = rtinst_place_and_anchor(w, i, o, parent, tag, enclosing))
        return r;
    if (o.has_text("PRE_CODE"))
        i.before_format = o.t("PRE_CODE");
    if (o.has_text("POST_CODE"))
        i.after_format = o.t("POST_CODE");
    i.display_order = static_cast<uint16_t>(o.n("DISP_ORDER"));
    i.expand = flags & 0x1;
    i.enclosing_print = (format_flags(enclosing) & 0x20000) && i.role == 1;
    if (rc->options && rc->options->rundebug && (flags & 0x20000) && w.def.placement[o.item_id].children.empty())
        if (int32_t r = warn(w, 1322, o.name))
            return r;
    i.page_placement = rtinst_page_placement_code(flags);
    if ((i.page_placement == 3 || i.page_placement == 4) && (i.role == 3 || i.role == 4))
        return rtm_fail(rc, K25_PAGE_PLACEMENT_OF_NEEDS_OPTION_OF, o.name.c_str());
    if (o.format_trigger) {
        char key[24];
        snprintf(key, sizeof key, "%ld", static_cast<long>(o.item_id));
        auto unit = w.m.layout_units.find(key);
        if (unit == w.m.layout_units.end())
            return -1;
        i.format_trigger = unit->second;
    }
    link(i, parent, o, enclosing, forced_mark);
    i.excluded = (o.marks & 0x10) ? 1 : 0;
    return 0;
}

void text_settings(const Walk &w, rti_instance &i, const rtm_defobj &o)
{
    i.widow = o.n("MIN_WIDOWS") == -1 || (static_cast<uint32_t>(o.n("FORMATFLAG")) & 0x80000000u);
    i.max_lines = static_cast<int32_t>(o.n("MAX_LINES"));
    if (i.max_lines == 0)
        i.max_lines = -1;
    i.unlimited = i.max_lines == -1;
    const uint8_t alignment = static_cast<uint8_t>(o.n("ALIGNMENT"));
    if (w.m.bitmap) {
        i.vertical_alignment = rtinst_vertical_alignment_code(alignment);
        const int64_t spacing = o.n("SPACING");
        i.spacing_kind = spacing >= -3 && spacing <= -1 ? static_cast<uint8_t>(-1 - spacing) : 3;
        i.spacing = i.spacing_kind == 3 ? static_cast<int32_t>(spacing) : 0;
    }
    int32_t direction = static_cast<int32_t>(o.n("BIDI_DIR"));
    if (!direction)
        direction = w.def.layout.bidi_dir;
    if (!direction)
        direction = w.m.rc->ca->langp && ls_is_bidirectional(&w.m.rc->ca->langp->handle) ? 2 : 1;
    i.alignment = rtinst_alignment_code(alignment, direction);
    i.text_direction = static_cast<uint8_t>(direction == 2 ? 2 : 1);
}

// The lines of a text: each segment (display tag, text) starts a font run, a newline a line.
int32_t lines_of(Walk &w, rti_instance &i, const std::vector<std::pair<uint32_t, std::string>> &segments)
{
    i.lines.emplace_back();
    for (const auto &[tag, text] : segments) {
        rti_font font;
        if (int32_t r = rtinst_resolve_font(w, display_tag(w, tag), font))
            return r;
        i.lines.back().runs.push_back({tag, 0, font});
        for (std::string_view rest = text;;) {
            const size_t end = rest.find('\n');
            const std::string_view piece = rest.substr(0, end);
            rti_line &line = i.lines.back();
            line.text += piece;
            line.runs.back().count = static_cast<uint16_t>(line.runs.back().count + piece.size());
            if (end == std::string_view::npos)
                break;
            i.lines.emplace_back();
            i.lines.back().runs.push_back({tag, 0, font});
            rest.remove_prefix(end + 1);
        }
    }
    // A run that took no character is no run; every line ends with the empty one.
    for (rti_line &line : i.lines) {
        line.runs.erase(std::remove_if(line.runs.begin(), line.runs.end(), [](const rti_font_run &r) { return !r.count; }),
                        line.runs.end());
        line.runs.push_back({0, 0, {}});
    }
    return 0;
}

int32_t rtinst_build_text_lines(Walk &w, rti_instance &i, const rtm_defobj &o)
{
    if (o.parts.empty())
        return rtm_fail(w.m.rc, K25_BOILERPLATE_HAS_NO_TEXT, o.name.c_str());
    std::vector<std::pair<uint32_t, std::string>> segments;
    for (uint32_t s : o.parts) {
        const rtm_defobj &segment = *w.def.find(s);
        const char *text = segment.t("SEG_TEXT");
        segments.emplace_back(static_cast<uint32_t>(segment.n("TAG")), text ? text : "");
    }
    return lines_of(w, i, segments);
}

// A text boilerplate showing a file: the file read whole is its one segment, in its own
// display tag. 0, 119 when the file is not there, or the reading's message.
int32_t linked_text_lines(Walk &w, rti_instance &i, const rtm_defobj &o)
{
    run_context *rc = w.m.rc;
    w.read_outside = true;
    const char *file = o.t("LINKEDFILE");
    std::string body;
    if (int32_t r = rtm_read_text_file(rc, file ? file : "", body))
        return r == 108 ? rtm_fail(rc, K25_BOILERPLATE_CANNOT_FIND_ITS_LINKED_FILE, o.name.c_str(), file ? file : "")
                        : rtm_fail(rc, r, file ? file : "");
    return lines_of(w, i, {{static_cast<uint32_t>(o.n("TAG")), body}});
}

uint16_t file_type_instance(int64_t file_type)
{
    switch (file_type) {
    case 1: return RTI_FIELD;
    case 2: return RTI_LINKED2;
    case 3: return RTI_LINKED3;
    case 13: return RTI_EMBEDDED;
    default: return RTI_LINKED;
    }
}

// The names a column map gives its column in the document: ZB_COLNAME split as a list, or
// the column's own name.
int32_t map_names(run_context *rc, const rtm_defobj &map, const rtm_column &c, std::vector<std::string> &out)
{
    if (!map.has_text("ZB_COLNAME")) {
        out.push_back(c.display_name);
        return 0;
    }
    ca_list *values = nullptr;
    if (uint32_t r = util_split_connect_string(rc, map.t("ZB_COLNAME"), &values))
        return rtm_fail(rc, static_cast<int32_t>(r));
    if (!values)
        return 0;
    for (int32_t k = 0; k < calpnitems(rc->ca, values); ++k) {
        char *name = reinterpret_cast<char *>(calpitem(rc->ca, values, k));
        out.emplace_back(name);
        rc->ca->free(rc->ca, name);
    }
    calpdestroy(rc->ca, values);
    return 0;
}

int32_t rtinst_check_unique_name(run_context *rc, const std::vector<rti_column_map_entry> &list,
                                 const std::string &document, const std::string &name)
{
    for (const rti_column_map_entry &e : list)
        if (e.name == name)
            return rtm_fail(rc, K25_NAME_IS_GIVEN_TWICE_IN_GRAPHICS, document.c_str(), name.c_str());
    return 0;
}

// A graphics document's file, the data pass over its group and the columns it is given: data
// columns must come from its group or above it, parameters from the frames around it.
int32_t rtinst_prepare_graphics_document(Walk &w, rti_instance &i, const rtm_defobj &o)
{
    run_context *rc = w.m.rc;
    w.read_outside = true;
    if (!o.has_text("ZB_DNAME"))
        return rtm_fail(rc, K25_GRAPHICS_DOCUMENT_CANNOT_BE_FOUND, o.name.c_str());
    const bool files = o.n("ZB_SLOC") == 1;
    i.search_kind = files ? 0 : 1;
    char found[513];
    uint32_t size = sizeof found;
    ca_list *list = rc->search_paths ? rc->search_paths[PATH_GENERAL] : nullptr;
    if (path_find_file(rc, list, o.t("ZB_DNAME"), files ? PATH_OGD | PATH_BARE | PATH_FILES : PATH_DB | PATH_BARE,
                       found, &size) == 0)
        return rtm_fail(rc, K25_GRAPHICS_DOCUMENT_CANNOT_BE_FOUND, o.t("ZB_DNAME"));
    i.document_file = found;
    const std::vector<rtm_group *> outside = w.sources;
    rti_data_pass *pass = nullptr;
    if (o.has_text("ZB_QNAME")) {
        rtm_group *g = nullptr;
        if (int32_t r = rtinst_find_enclosing_group(w, o.n("GROUP_ID"), 1269, 1270, o.name, g))
            return r;
        rti_group_cursor *const group_cursor = w.group_cursor, *const cross_cursor = w.cross_cursor;
        rtinst_open_group_cursor(w, o, g);
        i.data_passes.push_back(std::make_unique<rti_data_pass>());
        pass = i.data_passes.back().get();
        pass->query = o.t("ZB_QNAME");
        pass->document = o.name;
        pass->cursor = w.group_cursor;
        w.group_cursor = group_cursor;
        w.cross_cursor = cross_cursor;
        w.layout.documents.emplace_back(o.name, pass);
        w.sources.push_back(g);
    }
    auto done = [&](int32_t r) {
        w.sources = outside;
        return r;
    };
    for (uint32_t id : o.parts) {
        const rtm_defobj *map = w.def.find(id);
        if (!map || static_cast<uint32_t>(map->n("ITEMID")) != o.item_id)
            continue;
        const bool parameter = map->n("ZB_COLTYPE") == 2;
        rtm_column *c = rtm_find_column_by_id(w.m, static_cast<int32_t>(map->n("GUQ_COLID")));
        if (!c)
            return done(rtm_fail(rc, K25_COLUMN_MAP_OF_GRAPHICS_DOCUMENT_NAMES, o.name.c_str()));
        if (c->kind == RTM_COL_PAGE || c->kind == RTM_COL_CROSS_SUMMARY)
            return done(
                rtm_fail(rc, K25_GRAPHICS_DOCUMENT_CANNOT_SHOW_PAGE_LEVEL, o.name.c_str(), c->display_name.c_str()));
        if (int32_t r = rtinst_check_source_group(w, c, parameter ? outside : w.sources, 1267, 1268, o.name))
            return done(r);
        std::vector<std::string> names;
        if (int32_t r = map_names(rc, *map, *c, names))
            return done(r);
        if (!parameter && !pass)
            return done(rtm_fail(rc, K25_COLUMN_MAP_OF_GRAPHICS_DOCUMENT_NAMES, o.name.c_str()));
        std::vector<rti_column_map_entry> &entries = parameter ? i.parameter_maps : pass->entries;
        for (const std::string &name : names) {
            if (int32_t r = rtinst_check_unique_name(rc, entries, o.name, name))
                return done(r);
            entries.push_back({name, c});
        }
    }
    for (const auto &p : i.data_passes)
        if (p->entries.empty())
            return done(rtm_fail(rc, K25_GRAPHICS_DOCUMENT_READS_GROUP_BUT_IS, o.name.c_str()));
    return done(0);
}

// Whether the toolkit can show the icon a button names.
bool icon_found(run_context *rc, const std::string &name)
{
    ut_context *toolkit = static_cast<ut_context *>(rc->store_context);
    if (!toolkit)
        return false;
    std::string text = name;
    ui_string icon{text.data(), static_cast<int32_t>(text.size()), 0};
    return uiicgs(toolkit, nullptr, &icon, nullptr, nullptr) == 0;
}

int32_t build(Walk &w, const std::vector<uint32_t> &objects, rti_instance &owner, rti_instance &parent, uint8_t role,
              const rtm_defobj *enclosing, bool forced_mark);

// One layout object's instance, put into `owner`'s contents and linked into `parent` (the
// object it is enclosed by, for role 1), then what it holds.
int32_t build_object(Walk &w, const rtm_defobj &o, rti_instance &owner, rti_instance &parent, uint8_t role,
                     const rtm_defobj *enclosing, bool forced_mark)
{
    run_context *rc = w.m.rc;
    const bool debug = rc->options && rc->options->rundebug;
    std::unique_ptr<rti_instance> instance = rtinst_alloc(RTI_RECTANGLE);
    rti_instance &i = *instance;
    i.role = role;
    i.item_id = o.item_id;
    i.name = o.name;
    const rtm_defobj *tag = display_tag(w, o.n("TAG"));
    tag_attributes(w, i, tag);
    const uint32_t flags = format_flags(&o);
    const std::vector<uint32_t> *contents = nullptr;
    uint8_t contents_role = 0;
    rtm_group *source_group = nullptr;
    rti_group_cursor *const group_cursor = w.group_cursor, *const cross_cursor = w.cross_cursor;
    switch (o.kind) {
    case DEFK_BOILERPLATE: {
        const int64_t type = o.n("TYPE");
        switch (type) {
        case 0:
            i.type = RTI_TEXT;
            break;
        case 1: i.type = boxed(w) ? RTI_RECTANGLE : RTI_POLYGON; break;
        case 2: i.type = RTI_LINE; break;
        case 3: i.type = RTI_RECTANGLE; break;
        case 4: i.type = boxed(w) ? RTI_RECTANGLE : RTI_GRAPHIC; break;
        case 5: i.type = boxed(w) ? RTI_RECTANGLE : RTI_ARC; break;
        case 50: i.type = boxed(w) ? RTI_RECTANGLE : RTI_GRAPHIC2; break;
        case 51: i.type = boxed(w) ? RTI_RECTANGLE : RTI_IMAGE; break;
        case 52: {
            const int64_t g = o.n("GRAPH_TYPE");
            i.type = g == 1 ? RTI_TEXT : boxed(w) ? RTI_RECTANGLE : g == 2 ? RTI_LINKED2 : g == 3 ? RTI_LINKED3 : RTI_LINKED;
            break;
        }
        case 53: i.type = boxed(w) ? RTI_RECTANGLE : RTI_EMBEDDED; break;
        default: break;
        }
        if (i.type == RTI_TEXT) {
            text_settings(w, i, o);
            if (int32_t r = type == 0 ? rtinst_build_text_lines(w, i, o) : linked_text_lines(w, i, o))
                return r;
        }
        break;
    }
    case DEFK_FRAME:
        if (o.n("DIRECTION")) {
            if (int32_t r = rtinst_find_enclosing_group(w, o.n("GROUP_ID"), 1204, 1214, o.name, source_group))
                return r;
            rtinst_open_group_cursor(w, o, source_group);
            i.group = source_group;
            i.type = RTI_REPEATING_FRAME;
            i.direction = rtinst_direction_code(static_cast<uint16_t>(o.n("DIRECTION")));
            i.keep_first = o.n("MIN_WIDOWS") == -1;
            i.last_record_status = o.state & 0x08;
            contents_role = 4;
        } else {
            i.type = RTI_FRAME;
            contents_role = 3;
        }
        contents = &w.def.placement[o.item_id].enclosed;
        break;
    case DEFK_FIELD: {
        const int64_t source = o.n("SOURCE_ID");
        i.type = RTI_FIELD;
        text_settings(w, i, o);
        static const uint16_t page_flags[6] = {4, 8, 128, 16, 32, 256};
        if (source >= 10 && source <= 15) {
            i.source_flags = page_flags[source - 10];
            if (source == 10 || source == 12 || source == 13 || source == 15) {
                rti_page_number p;
                p.position = static_cast<uint16_t>(w.layout.page_numbers.size());
                p.flags = static_cast<uint8_t>(o.n("PGN_FLAGS") & 0x7);
                p.total = source == 12 || source == 15;
                p.start = p.value = static_cast<int32_t>(o.n("PGN_START"));
                p.increment = static_cast<int32_t>(o.n("PGN_INCR"));
                p.reset = static_cast<int32_t>(o.n("PGN_RESET"));
                p.field = o.name;
                w.layout.page_numbers.push_back(p);
            }
            break;
        }
        rtm_column *c = rtm_find_column_by_id(w.m, static_cast<int32_t>(source));
        if (!c)
            return rtm_fail(rc, K25_FIELD_HAS_NO_SOURCE_COLUMN_OR, o.name.c_str());
        if (source >= 100 && !(flags & 0x2000))
            if (int32_t r = rtinst_check_source_group(w, c, w.sources, 1203, 1213, o.name))
                return r;
        i.source = c;
        const rtm_defobj *cd = w.def.find(static_cast<uint32_t>(c->item_id));
        const int64_t column_flags = cd ? cd->n("FLAGS") : 0, file_type = cd ? cd->n("FILE_TYPE") : 0;
        if (c->value_type == 1 && (column_flags & 0x40)) {
            i.type = file_type_instance(file_type);
            i.file_source = 1;
        } else if (c->value_type == 8 || c->value_type == 23 || c->value_type == 24) {
            i.type = file_type_instance(file_type);
            i.file_source = (column_flags & 0x40) ? 1 : 0;
        }
        if (i.type != RTI_FIELD && boxed(w))
            i.type = RTI_RECTANGLE;
        if (source < 100) {
            i.source_flags = 1;
        } else if (cd && cd->n("RESET_ID") == 1) {
            i.source_flags = c->kind == RTM_COL_PAGE ? 64 : c->kind == RTM_COL_CROSS_SUMMARY ? 512 : 2;
        } else if (cd && cd->n("RESET_ID") == 2) {
            i.source_flags = c->kind == RTM_COL_PAGE ? 64 : 512;
        } else {
            i.source_flags = cd && cd->n("COMPUTE_ID") == 2 ? 64 : cd && cd->n("OPERATOR") ? 2 : 1;
        }
        break;
    }
    case DEFK_GRAPHICS:
        i.type = boxed(w) ? RTI_RECTANGLE : RTI_DOCUMENT;
        break;
    case DEFK_BUTTON: {
        i.type = boxed(w) ? RTI_RECTANGLE : RTI_BUTTON;
        if (i.type != RTI_BUTTON)
            break;
        const int64_t type = o.n("TYPE");
        i.action = static_cast<uint16_t>(type >= 0 && type <= 4 ? type : 0);
        if (type == 4) {
            char key[24];
            snprintf(key, sizeof key, "B%ld", static_cast<long>(o.item_id));
            auto unit = w.m.layout_units.find(key);
            if (unit == w.m.layout_units.end())
                return -1;
            i.action_unit = unit->second;
        } else if (type >= 1 && type <= 3) {
            if (o.n("SOURCE")) {
                rtm_column *c = rtm_find_column_by_id(w.m, static_cast<int32_t>(o.n("SOURCE")));
                if (!c)
                    return rtm_fail(rc, K25_FIELD_HAS_NO_SOURCE_COLUMN_OR, o.name.c_str());
                const rtm_defobj *cd = w.def.find(static_cast<uint32_t>(c->item_id));
                const bool file_name = c->value_type == 1 && cd && (cd->n("FLAGS") & 0x40);
                if (!file_name && c->value_type != 8 && c->value_type != 23 && c->value_type != 24)
                    return rtm_fail(rc, K25_SOURCE_COLUMN_OF_BUTTON_MUST_HOLD, o.name.c_str());
                i.source = c;
                i.source_flags = 1;
                i.file_source = file_name ? 64 : 0;
            } else if (!o.has_text("SRCFILE")) {
                return rtm_fail(rc, K25_BUTTON_NAMES_NO_FILE, o.name.c_str());
            } else {
                i.source_file = o.t("SRCFILE");
            }
        }
        // An icon the toolkit cannot show comes out as a plain button on screen and in files.
        const int32_t destination = rc->options ? rc->options->destype : 0;
        if (w.m.bitmap && o.n("ICONIC") && debug && (destination == 22051 || destination == 22056) &&
            !icon_found(rc, o.t("LOOKSTR") ? o.t("LOOKSTR") : ""))
            if (int32_t r = warn(w, 1351, o.name, o.t("LOOKSTR") ? o.t("LOOKSTR") : ""))
                return r;
        break;
    }
    default:
        break;
    }
    if (int32_t r = rtinst_create(w, i, o, parent, tag, enclosing, forced_mark))
        return r;
    if (o.kind == DEFK_BOILERPLATE && w.m.bitmap) {
        int64_t angle = o.n("ROTANGLE");
        while (angle < 0)
            angle += 23040;
        while (angle >= 23040)
            angle -= 23040;
        i.rotation = static_cast<int32_t>(angle);
        if (i.type == RTI_TEXT) {
            // A text's point block holds its unrotated box: origin, then width and height;
            // without one its stored bounds are that box.
            const bool boxed_points = o.points.size() >= 4;
            i.unrotated_width = boxed_points ? o.points[2] : i.width;
            i.unrotated_height = boxed_points ? o.points[3] : i.height;
        }
    }
    // A field whose size follows a page number or a value known only after layout keeps the
    // size it was drawn in.
    if (o.kind == DEFK_FIELD && (i.vertical_sizing != 2 || i.horizontal_sizing != 2) && !(flags & 0x2000) &&
        i.source_flags >= 4) {
        if (debug)
            if (int32_t r = warn(w, 1311, o.name))
                return r;
        i.vertical_sizing = i.horizontal_sizing = 2;
    }
    const bool takes_font = o.kind == DEFK_FIELD ? i.type == RTI_FIELD : o.kind == DEFK_BUTTON && w.m.bitmap && i.type == RTI_BUTTON;
    if (takes_font)
        if (int32_t r = rtinst_resolve_font(w, tag, i.font))
            return r;
    if (o.kind == DEFK_GRAPHICS && i.type == RTI_DOCUMENT)
        if (int32_t r = rtinst_prepare_graphics_document(w, i, o))
            return r;
    // An embedded object is drawn too: from the picture it caches, or as a box.
    const bool drawn = o.kind == DEFK_BOILERPLATE || (i.type == RTI_RECTANGLE && o.kind != DEFK_FIELD) ||
                       i.type == RTI_BUTTON;
    if (w.m.bitmap && drawn && g_graphics.make) {
        if (uint32_t r = g_graphics.make(rc, i, &i.graphic))
            return static_cast<int32_t>(r);
        i.destroy_graphic = g_graphics.destroy;
    }
    rti_instance *made = instance.get();
    owner.contents.push_back(std::move(instance));
    if (contents) {
        const int64_t origin_x = w.origin_x, origin_y = w.origin_y;
        if (source_group)
            w.sources.push_back(source_group);
        w.enclosing.push_back(&o);
        w.origin_x = made->x;
        w.origin_y = made->y;
        const bool contents_forced = flags & 0x80000000u;
        if (int32_t r = build(w, *contents, *made, *made, contents_role, &o, contents_forced))
            return r;
        w.enclosing.pop_back();
        if (source_group)
            w.sources.pop_back();
        w.origin_x = origin_x;
        w.origin_y = origin_y;
    }
    w.group_cursor = group_cursor;
    w.cross_cursor = cross_cursor;
    if (int32_t r = build(w, w.def.placement[o.item_id].children, owner, *made, 1, &o, forced_mark))
        return r;
    if (!o.name.empty())
        if (int32_t r = kwtab_insert_instance(w.m.rc, w.layout, o.name, made, nullptr))
            return r;
    return 0;
}

int32_t build(Walk &w, const std::vector<uint32_t> &objects, rti_instance &owner, rti_instance &parent, uint8_t role,
              const rtm_defobj *enclosing, bool forced_mark)
{
    for (uint32_t id : objects) {
        const rtm_defobj *o = w.def.find(id);
        if (!o)
            return -1;
        if (w.m.rc->cancel_check)
            if (int32_t r = w.m.rc->cancel_check(w.m.rc))
                return r;
        if (int32_t r = build_object(w, *o, owner, parent, role, enclosing, forced_mark))
            return r;
    }
    return 0;
}

}  // namespace

namespace {

int32_t build_tree(rtm_model &model, const std::vector<uint32_t> &objects, rti_instance &parent, uint8_t role,
                   const rtm_defobj *enclosing, bool forced_mark, rti_layout &layout, bool *read_outside)
{
    Walk w{model, *model.def, layout, {}, 1, {}, 0, 0, nullptr, nullptr, {}};
    w.region = parent.region ? parent.region : 1;
    const int32_t r = build(w, objects, parent, parent, role, enclosing, forced_mark);
    if (read_outside && w.read_outside)
        *read_outside = true;
    return r;
}

int32_t build_regions(rtm_model &model, rti_layout &layout, bool *read_outside)
{
    const rtm_layout_view &l = model.def->layout;
    for (int region = 0; region < 4; ++region) {
        layout.regions[region] = rtinst_alloc(RTI_FRAME);
        rti_instance &root = *layout.regions[region];
        root.role = 3;
        root.region = static_cast<uint8_t>(region + 1);
        root.width = region == 0 ? l.body_wid : l.page_wid;
        root.height = region == 0 ? l.body_hgt : l.page_hgt;
        root.cells[2] = region == 0 ? model.page.body_wid : model.page.page_wid;
        root.cells[3] = region == 0 ? model.page.body_hgt : model.page.page_hgt;
        // Copy: building an instance reads the ordering's lists, which stay as they are.
        const std::vector<uint32_t> objects = model.def->regions[region];
        if (int32_t r = build_tree(model, objects, root, 3, nullptr, false, layout, read_outside))
            return r;
    }
    return 0;
}

}  // namespace

int32_t rtinst_build_tree(rtm_model &model, const std::vector<uint32_t> &objects, rti_instance &parent, uint8_t role,
                          const rtm_defobj *enclosing, bool forced_mark, rti_layout &layout)
{
    return build_tree(model, objects, parent, role, enclosing, forced_mark, layout, nullptr);
}

void rtinst_set_graphics_hooks(const rti_graphics_hooks &hooks) { g_graphics = hooks; }

std::unique_ptr<rti_instance> rtinst_alloc(uint16_t type)
{
    auto instance = std::make_unique<rti_instance>();
    instance->type = type;
    return instance;
}

int32_t rtinst_free_tree(run_context *rc, std::unique_ptr<rti_instance> &instance)
{
    if (!instance)
        return 0;
    // Depth first, the last placed first: what an instance holds goes before its own graphics
    // object, which may draw into the same page context as theirs.
    for (auto child = instance->contents.rbegin(); child != instance->contents.rend(); ++child)
        rtinst_free_tree(rc, *child);
    instance.reset();
    return 0;
}

rti_instance::~rti_instance()
{
    if (graphic && destroy_graphic)
        destroy_graphic(graphic);
}

uint16_t rtinst_vertical_sizing_code(uint32_t flags)
{
    const bool expand = flags & 0x1, contract = flags & 0x2;
    return expand && contract ? 3 : expand ? 0 : contract ? 1 : 2;
}

uint16_t rtinst_horizontal_sizing_code(uint32_t flags)
{
    const bool expand = flags & 0x4, contract = flags & 0x8;
    return expand && contract ? 3 : expand ? 0 : contract ? 1 : 2;
}

uint16_t rtinst_alignment_code(uint8_t alignment, int32_t direction)
{
    uint16_t code = (alignment & 0x20)   ? 4
                    : (alignment & 0x40) ? 2
                    : (alignment & 0x10) ? 1
                    : (alignment & 0x08) ? (direction == 1 ? 4 : 1)
                                         : (direction == 1 ? 1 : 4);
    return static_cast<uint16_t>(alignment & 0x80 ? code + 8 : code);
}

uint16_t rtinst_vertical_alignment_code(uint8_t alignment)
{
    return (alignment & 0x02) ? 4 : (alignment & 0x04) ? 2 : 1;
}

uint16_t rtinst_page_placement_code(uint32_t flags)
{
    const uint32_t bits[5] = {0x100, 0x200, 0x400, 0x800, 0x1000};
    for (uint16_t k = 0; k < 5; ++k)
        if (flags & bits[k])
            return k;
    return 0;
}

void rtinst_anchor_offsets(const int64_t head_rect[4], int64_t head_pct, int64_t head_edge, const int64_t tail_rect[4],
                           int64_t tail_pct, int64_t tail_edge, rti_instance &instance, bool cells)
{
    if (cells) {
        head_pct /= 10000;
        tail_pct /= 10000;
    }
    // Where an edge and percentage meet the rectangle, and the codes they are kept under.
    auto point = [](const int64_t r[4], int64_t edge, int64_t pct, int64_t &x, int64_t &y, int32_t *across,
                    int32_t *down) {
        x = y = 0;
        switch (edge) {
        case 1: x = r[0], y = r[1] + pct * r[3] / 100, across[0] = 0, across[1] = 0, down[1] = (int32_t)pct; break;
        case 2: x = r[0] + r[2], y = r[1] + pct * r[3] / 100, across[0] = 1, across[1] = 100, down[1] = (int32_t)pct; break;
        case 3: x = r[0] + pct * r[2] / 100, y = r[1], across[0] = 2, across[1] = (int32_t)pct, down[1] = 0; break;
        case 4: x = r[0] + pct * r[2] / 100, y = r[1] + r[3], across[0] = 3, across[1] = (int32_t)pct, down[1] = 100; break;
        default: return;
        }
        down[0] = across[0];
    };
    int64_t hx, hy, tx, ty;
    point(head_rect, head_edge, head_pct, hx, hy, instance.anchor_across, instance.anchor_down);
    point(tail_rect, tail_edge, tail_pct, tx, ty, instance.anchor_across + 2, instance.anchor_down + 2);
    instance.anchor_across[4] = static_cast<int32_t>(tx - hx);
    instance.anchor_down[4] = static_cast<int32_t>(ty - hy);
}

void rtinst_inner_rect(const rti_instance &instance, bool bitmap, int64_t rect[4])
{
    const int64_t l = bitmap ? instance.line_width : 0;
    rect[0] = instance.x + (bitmap ? (l + 1) / 2 : 0);
    rect[1] = instance.y + (bitmap ? (l + 1) / 2 : 0);
    rect[2] = instance.width - l;
    rect[3] = instance.height - l;
}

int32_t rtinst_build_regions(rtm_model &model, rti_layout &layout) { return build_regions(model, layout, nullptr); }

// ---- Kept instance trees ---------------------------------------------------------------

struct rtm_kept_instances {
    // What the walk read besides the view and the model, each the same for the runs of one
    // process unless a run's options change it: the output kind, the layout's run flags,
    // whether instances get graphics objects, a batch run's font search, and the language's
    // character set and reading direction.
    struct key {
        int32_t bitmap = 0, run_flags = 0;
        bool graphics = false, batch = false, bidirectional = false;
        uint32_t charset = 0;
        bool operator==(const key &) const = default;
    };
    bool made = false;
    key made_for;
    // The model's columns and groups as the keeping run had them, by place: the kept trees
    // point at these stand-ins, and a copy points at its own model's column or group in the
    // same place, which must be the same object of the view.
    std::vector<rtm_column> columns;
    std::vector<rtm_group> groups;
    rti_layout layout;
};

std::shared_ptr<rtm_kept_instances> rtinst_new_kept_instances() { return std::make_shared<rtm_kept_instances>(); }

namespace {

rtm_kept_instances::key run_key(const rtm_model &m)
{
    const run_context *rc = m.rc;
    const esv_lang *lang = rc->ca ? rc->ca->langp : nullptr;
    return {m.bitmap,
            m.run_flags,
            g_graphics.make != nullptr,
            rc->options && rc->options->batch,
            lang && ls_is_bidirectional(&lang->handle),
            lang ? lang->charset_id : 0};
}

// A copy of a layout's trees: every value as it is, every instance, cursor and name pointing
// into the copy, and each column and group through the maps given.
// The copy below names every member of an instance; one added without it would be left at its
// default in every later run's trees. A new member changes the size: copy it, then the figure.
static_assert(sizeof(rti_instance) == 712, "an rti_instance member is missing from LayoutCopy::tree");

template <typename Columns, typename Groups>
class LayoutCopy {
public:
    LayoutCopy(const rti_layout &from, rti_layout &to, Columns columns, Groups groups)
        : from_(from), to_(to), columns_(columns), groups_(groups)
    {
    }

    void copy()
    {
        for (const auto &c : from_.cursors) {
            to_.cursors.push_back(std::make_unique<rti_group_cursor>(*c));
            rti_group_cursor &n = *to_.cursors.back();
            n.group = c->group ? groups_(c->group) : nullptr;
            n.outer = cursor(c->outer);
            n.cross = cursor(c->cross);
        }
        for (int k = 0; k < 4; ++k)
            if (from_.regions[k])
                to_.regions[k] = tree(*from_.regions[k]);
        std::sort(made_.begin(), made_.end(),
                  [](const auto &a, const auto &b) { return std::less<const rti_instance *>()(a.first, b.first); });
        for (auto &[old, made] : made_)
            links(*old, *made);
        to_.page_numbers.insert(to_.page_numbers.end(), from_.page_numbers.begin(), from_.page_numbers.end());
        if (to_.named.empty()) {
            to_.named = from_.named;
            for (auto &[name, i] : to_.named)
                i = instance(i);
        } else {
            for (const auto &[name, i] : from_.named)
                to_.named.insert_or_assign(name, instance(i));
        }
    }

private:
    rti_group_cursor *cursor(const rti_group_cursor *c) const
    {
        if (!c)
            return nullptr;
        for (size_t k = 0; k < from_.cursors.size(); ++k)
            if (from_.cursors[k].get() == c)
                return to_.cursors[k].get();
        return nullptr;
    }
    // An instance's copy, once every copy is made and listed in the order of the originals.
    rti_instance *instance(const rti_instance *i) const
    {
        if (!i)
            return nullptr;
        auto found = std::lower_bound(made_.begin(), made_.end(), i,
                                      [](const auto &entry, const rti_instance *key) { return std::less<const rti_instance *>()(entry.first, key); });
        return found == made_.end() || found->first != i ? nullptr : found->second;
    }

    std::unique_ptr<rti_instance> tree(const rti_instance &f)
    {
        auto made = rtinst_alloc(f.type);
        rti_instance &t = *made;
        t.role = f.role;
        t.x = f.x, t.y = f.y, t.width = f.width, t.height = f.height;
        std::copy(std::begin(f.cells), std::end(f.cells), t.cells);
        t.forced = f.forced, t.has_forced_children = f.has_forced_children, t.contents_forced = f.contents_forced;
        t.keep_first = f.keep_first;
        // Marks the instances a graphics object is made for; the object itself is the run's.
        t.destroy_graphic = f.destroy_graphic;
        t.format_trigger = f.format_trigger, t.action_unit = f.action_unit;
        t.cursor = cursor(f.cursor);
        t.item_id = f.item_id;
        t.name = f.name;
        t.group = f.group ? groups_(f.group) : nullptr;
        t.direction = f.direction, t.last_record_status = f.last_record_status;
        t.source = f.source ? columns_(f.source) : nullptr;
        t.source_flags = f.source_flags, t.file_source = f.file_source, t.rotation = f.rotation;
        t.line_width = f.line_width;
        std::copy(std::begin(f.attributes), std::end(f.attributes), t.attributes);
        t.fill = f.fill;
        t.font = f.font;
        t.vertical_sizing = f.vertical_sizing, t.horizontal_sizing = f.horizontal_sizing;
        t.page_placement = f.page_placement;
        std::copy(std::begin(f.anchor_across), std::end(f.anchor_across), t.anchor_across);
        std::copy(std::begin(f.anchor_down), std::end(f.anchor_down), t.anchor_down);
        t.display_order = f.display_order, t.region = f.region, t.expand = f.expand, t.keep = f.keep;
        t.excluded = f.excluded, t.enclosing_print = f.enclosing_print;
        t.before_format = f.before_format, t.after_format = f.after_format;
        t.unrotated_width = f.unrotated_width, t.unrotated_height = f.unrotated_height;
        t.max_lines = f.max_lines, t.widow = f.widow, t.unlimited = f.unlimited;
        t.alignment = f.alignment, t.vertical_alignment = f.vertical_alignment, t.text_direction = f.text_direction;
        t.spacing_kind = f.spacing_kind, t.spacing = f.spacing;
        t.lines = f.lines;
        t.action = f.action;
        t.source_file = f.source_file;
        t.document_file = f.document_file;
        t.search_kind = f.search_kind;
        made_.emplace_back(&f, &t);
        t.contents.reserve(f.contents.size());
        for (const auto &c : f.contents)
            t.contents.push_back(tree(*c));
        return made;
    }

    // The formatter's links, once every instance has its copy.
    void links(const rti_instance &f, rti_instance &t) const
    {
        t.parent = instance(f.parent);
        const std::pair<const std::vector<rti_instance *> *, std::vector<rti_instance *> *> lists[] = {
            {&f.forced_children, &t.forced_children}, {&f.ordinary_children, &t.ordinary_children},
            {&f.fixed_children, &t.fixed_children},   {&f.frame_contents, &t.frame_contents},
            {&f.fixed_contents, &t.fixed_contents}};
        for (const auto &[in, out] : lists) {
            out->reserve(in->size());
            for (const rti_instance *i : *in)
                out->push_back(instance(i));
        }
    }

    const rti_layout &from_;
    rti_layout &to_;
    Columns columns_;
    Groups groups_;
    std::vector<std::pair<const rti_instance *, rti_instance *>> made_;
};

template <typename Columns, typename Groups>
void copy_layout(const rti_layout &from, rti_layout &to, Columns columns, Groups groups)
{
    LayoutCopy<Columns, Groups>(from, to, columns, groups).copy();
}

// A copy's graphics objects, made in the order a build makes them: an instance's before what
// it holds, and what it holds before the instances placed after it.
uint32_t make_graphics(run_context *rc, rti_instance &i)
{
    if (i.destroy_graphic) {
        if (uint32_t r = g_graphics.make(rc, i, &i.graphic))
            return r;
        i.destroy_graphic = g_graphics.destroy;
    }
    for (auto &c : i.contents)
        if (uint32_t r = make_graphics(rc, *c))
            return r;
    return 0;
}

// The model holds the kept run's columns and groups in the same places.
bool same_shape(const rtm_model &m, const rtm_kept_instances &kept)
{
    if (m.columns.size() != kept.columns.size() || m.groups.size() != kept.groups.size())
        return false;
    for (size_t k = 0; k < kept.columns.size(); ++k) {
        const rtm_column &a = *m.columns[k], &b = kept.columns[k];
        if (a.item_id != b.item_id || a.kind != b.kind || a.name != b.name)
            return false;
    }
    for (size_t k = 0; k < kept.groups.size(); ++k) {
        const rtm_group &a = *m.groups[k], &b = kept.groups[k];
        if (a.item_id != b.item_id || a.kind != b.kind || a.name != b.name)
            return false;
    }
    return true;
}

}  // namespace

int32_t rtinst_build_regions_kept(rtm_model &m, rti_layout &layout, rtm_kept_instances &kept)
{
    run_context *rc = m.rc;
    // Under the run-debug option the walk warns, and the warnings are each run's own.
    if (rc->options && rc->options->rundebug)
        return rtinst_build_regions(m, layout);
    const rtm_kept_instances::key key = run_key(m);
    if (kept.made && kept.made_for == key && same_shape(m, kept)) {
        copy_layout(
            kept.layout, layout, [&](const rtm_column *c) { return m.columns[static_cast<size_t>(c - kept.columns.data())]; },
            [&](const rtm_group *g) { return m.groups[static_cast<size_t>(g - kept.groups.data())].get(); });
        if (m.bitmap && g_graphics.make)
            for (auto &region : layout.regions)
                if (region)
                    if (uint32_t r = make_graphics(rc, *region))
                        return static_cast<int32_t>(r);
        return 0;
    }
    bool read_outside = false;
    if (int32_t r = build_regions(m, layout, &read_outside))
        return r;
    if (read_outside || kept.made)
        return 0;
    // The stand-ins carry what a later model is checked against.
    std::unordered_map<const rtm_column *, size_t> column_at;
    std::unordered_map<const rtm_group *, size_t> group_at;
    kept.columns.resize(m.columns.size());
    for (size_t k = 0; k < m.columns.size(); ++k) {
        rtm_column &s = kept.columns[k];
        s.item_id = m.columns[k]->item_id;
        s.kind = m.columns[k]->kind;
        s.name = m.columns[k]->name;
        column_at.emplace(m.columns[k], k);
    }
    kept.groups.resize(m.groups.size());
    for (size_t k = 0; k < m.groups.size(); ++k) {
        rtm_group &s = kept.groups[k];
        s.item_id = m.groups[k]->item_id;
        s.kind = m.groups[k]->kind;
        s.name = m.groups[k]->name;
        group_at.emplace(m.groups[k].get(), k);
    }
    // A column or group of the model's own that it does not list keeps no trees.
    bool listed = true;
    copy_layout(
        layout, kept.layout,
        [&](const rtm_column *c) -> rtm_column * {
            auto at = column_at.find(c);
            if (at == column_at.end()) {
                listed = false;
                return nullptr;
            }
            return &kept.columns[at->second];
        },
        [&](const rtm_group *g) -> rtm_group * {
            auto at = group_at.find(g);
            if (at == group_at.end()) {
                listed = false;
                return nullptr;
            }
            return &kept.groups[at->second];
        });
    if (!listed) {
        kept = rtm_kept_instances{};
        return 0;
    }
    kept.made = true;
    kept.made_for = key;
    return 0;
}
