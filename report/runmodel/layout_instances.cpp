// The layout instance tree of a run: each page region's objects, as the layout ordering
// left them, become instances of the formatter's types under the region's root, depth first:
// a frame's contents (its enclosed objects) inside it, the objects anchored to an object
// beside it in the same parent. Repeating frames are bound to their run-time groups, fields
// and buttons to their source columns or page numbers, text boilerplate is split into lines
// with one font run per text segment, and every named instance is entered by its name.
//
// Entry points: rtinst_build_regions, rtinst_build_tree, rtinst_direction_code.
#include <algorithm>

#include "definition.h"
#include "run_model.h"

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
};

// In character output a layout that asks for it shows graphics as boxes.
bool boxed(const Walk &w) { return !w.m.bitmap && (w.m.run_flags & 0x200); }

rtm_group *run_group(const Walk &w, int64_t id)
{
    auto it = w.m.group_by_id.find(static_cast<int32_t>(id));
    return it == w.m.group_by_id.end() ? nullptr : it->second;
}

// A group column shown under the enclosing repeating frames must belong to one of their
// groups or to a group above one of them.
bool reachable(const Walk &w, const rtm_column *c)
{
    if (c->owner_class != RTM_OWNER_GROUP || !c->group)
        return true;
    return std::any_of(w.sources.begin(), w.sources.end(), [&](const rtm_group *s) {
        for (const rtm_group *g = s; g; g = g->parent)
            if (g == c->group)
                return true;
        return false;
    });
}

void text_settings(rti_instance &i, const rtm_defobj &o)
{
    i.widow = o.n("MIN_WIDOWS") == -1 || (static_cast<uint32_t>(o.n("FORMATFLAG")) & 0x80000000u);
    i.max_lines = static_cast<int32_t>(o.n("MAX_LINES"));
    if (i.max_lines == 0)
        i.max_lines = -1;
    i.unlimited = i.max_lines == -1;
}

int32_t text_lines(Walk &w, rti_instance &i, const rtm_defobj &o)
{
    if (o.parts.empty())
        return rtm_fail(w.m.rc, 1300, o.name.c_str());
    i.lines.emplace_back();
    for (uint32_t s : o.parts) {
        const rtm_defobj &segment = *w.def.find(s);
        const uint32_t tag = static_cast<uint32_t>(segment.n("TAG"));
        i.lines.back().runs.push_back({tag, 0});
        const char *text = segment.t("SEG_TEXT");
        for (const char *p = text ? text : ""; *p; ++p) {
            if (*p == '\n') {
                i.lines.emplace_back();
                i.lines.back().runs.push_back({tag, 0});
                continue;
            }
            i.lines.back().text += *p;
            i.lines.back().runs.back().count++;
        }
    }
    // A run that took no character is no run; every line ends with the empty one.
    for (rti_line &line : i.lines) {
        line.runs.erase(std::remove_if(line.runs.begin(), line.runs.end(), [](const rti_font_run &r) { return !r.count; }),
                        line.runs.end());
        line.runs.push_back({0, 0});
    }
    return 0;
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

int32_t build(Walk &w, const std::vector<uint32_t> &objects, rti_instance &parent, uint8_t role);

int32_t build_object(Walk &w, const rtm_defobj &o, rti_instance &parent, uint8_t role)
{
    run_context *rc = w.m.rc;
    auto instance = std::make_unique<rti_instance>();
    rti_instance &i = *instance;
    i.role = role;
    i.item_id = o.item_id;
    i.name = o.name;
    i.x = o.n("X");
    i.y = o.n("Y");
    i.width = o.n("WD");
    i.height = o.n("HT");
    i.type = RTI_RECTANGLE;
    const std::vector<uint32_t> *contents = nullptr;
    uint8_t contents_role = 0;
    bool pushed_source = false;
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
            text_settings(i, o);
            if (type == 0)
                if (int32_t r = text_lines(w, i, o))
                    return r;
        }
        if (w.m.bitmap) {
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
        break;
    }
    case DEFK_FRAME:
        if (o.n("DIRECTION")) {
            i.group = run_group(w, o.n("GROUP_ID"));
            if (!i.group)
                return rtm_fail(rc, 1204, o.name.c_str());
            i.type = RTI_REPEATING_FRAME;
            i.direction = rtinst_direction_code(static_cast<uint16_t>(o.n("DIRECTION")));
            w.sources.push_back(i.group);
            pushed_source = true;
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
        text_settings(i, o);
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
            return rtm_fail(rc, 1203, o.name.c_str());
        if (source >= 100 && !(o.n("FORMATFLAG") & 0x2000) && !reachable(w, c))
            return rtm_fail(rc, 1213, o.name.c_str(), c->display_name.c_str());
        i.source = c;
        const rtm_defobj *cd = w.def.find(static_cast<uint32_t>(c->item_id));
        const int64_t flags = cd ? cd->n("FLAGS") : 0, file_type = cd ? cd->n("FILE_TYPE") : 0;
        if (c->value_type == 1 && (flags & 0x40)) {
            i.type = file_type_instance(file_type);
            i.file_source = 1;
        } else if (c->value_type == 8 || c->value_type == 23 || c->value_type == 24) {
            i.type = file_type_instance(file_type);
            i.file_source = (flags & 0x40) ? 1 : 0;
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
        const int64_t type = o.n("TYPE");
        i.action = static_cast<uint16_t>(type >= 0 && type <= 4 ? type : 0);
        if (type >= 1 && type <= 3) {
            if (o.n("SOURCE")) {
                rtm_column *c = rtm_find_column_by_id(w.m, static_cast<int32_t>(o.n("SOURCE")));
                if (!c)
                    return rtm_fail(rc, 1203, o.name.c_str());
                const rtm_defobj *cd = w.def.find(static_cast<uint32_t>(c->item_id));
                const bool file_name = c->value_type == 1 && cd && (cd->n("FLAGS") & 0x40);
                if (!file_name && c->value_type != 8 && c->value_type != 23 && c->value_type != 24)
                    return rtm_fail(rc, 1345, o.name.c_str());
                i.source = c;
                i.source_flags = 1;
                i.file_source = file_name ? 64 : 0;
            } else if (!o.has_text("SRCFILE")) {
                return rtm_fail(rc, 1344, o.name.c_str());
            } else {
                i.source_file = o.t("SRCFILE");
            }
        }
        break;
    }
    default:
        break;
    }
    rti_instance *made = instance.get();
    parent.contents.push_back(std::move(instance));
    if (contents)
        if (int32_t r = build(w, *contents, *made, contents_role))
            return r;
    if (pushed_source)
        w.sources.pop_back();
    if (int32_t r = build(w, w.def.placement[o.item_id].children, parent, 1))
        return r;
    if (!o.name.empty())
        w.layout.named[o.name.substr(0, 99)] = made;
    return 0;
}

int32_t build(Walk &w, const std::vector<uint32_t> &objects, rti_instance &parent, uint8_t role)
{
    for (uint32_t id : objects) {
        const rtm_defobj *o = w.def.find(id);
        if (!o)
            return -1;
        if (w.m.rc->cancel_check)
            if (int32_t r = w.m.rc->cancel_check(w.m.rc))
                return r;
        if (int32_t r = build_object(w, *o, parent, role))
            return r;
    }
    return 0;
}

}  // namespace

int32_t rtinst_build_tree(rtm_model &model, const std::vector<uint32_t> &objects, rti_instance &parent, uint8_t role,
                          rti_layout &layout)
{
    Walk w{model, *model.def, layout, {}};
    return build(w, objects, parent, role);
}

int32_t rtinst_build_regions(rtm_model &model, rti_layout &layout)
{
    const rtm_layout_view &l = model.def->layout;
    for (int region = 0; region < 4; ++region) {
        layout.regions[region] = std::make_unique<rti_instance>();
        rti_instance &root = *layout.regions[region];
        root.type = RTI_FRAME;
        root.role = 3;
        root.width = region == 0 ? l.body_wid : l.page_wid;
        root.height = region == 0 ? l.body_hgt : l.page_hgt;
        // Copy: building an instance reads the ordering's lists, which stay as they are.
        const std::vector<uint32_t> objects = model.def->regions[region];
        if (int32_t r = rtinst_build_tree(model, objects, root, 3, layout))
            return r;
    }
    return 0;
}
