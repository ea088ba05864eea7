// The layout instance tree of a run: each page region's objects, as the layout ordering
// left them, become instances of the formatter's types under the region's root, depth first:
// a frame's contents (its enclosed objects) inside it, the objects anchored to an object
// beside it in the same parent. Repeating frames are bound to their run-time groups, fields
// and buttons to their source columns or page numbers, text boilerplate is split into lines
// with one font run per text segment in its display tag's font, every instance takes its
// display tag's line and fill attributes, and every named instance is entered by its name.
//
// Entry points: rtinst_build_regions, rtinst_build_tree, rtinst_direction_code.
#include <algorithm>

#include "definition.h"
#include "query_files.h"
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
    uint8_t region = 1;
    std::vector<const rtm_defobj *> enclosing;  // the frames being walked, innermost last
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

bool names(run_context *rc, const std::string &text, int32_t number)
{
    return defobj_compare_texts(rc, text.c_str(), msg_text(rc, number)) == 0;
}

// A tag of character kind carries its own character attributes: a CM_TEXT other than the
// bitmap label, or in a character-cell layout no CM_TEXT at all.
bool character_kind(const Walk &w, const rtm_defobj *tag)
{
    if (tag && tag->t("CM_TEXT"))
        return !names(w.m.rc, tag->t("CM_TEXT"), 22041);
    return w.def.layout.units == DEFUNIT_CHAR;
}

void tag_attributes(const Walk &w, rti_instance &i, const rtm_defobj *tag)
{
    run_context *rc = w.m.rc;
    const bool chars = character_kind(w, tag);
    const bool border = chars && tag && names(rc, trimmed(tag->t("CM_BORD")), 11980);
    const bool filled = chars && tag && names(rc, trimmed(tag->t("CM_FILL")), 11970);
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
    static const char *const columns[9] = {"LINEFORE", "LINEBACK", "LINEPAT",   "FILLFORE", "FILLBACK",
                                           "FILLPAT",  "DASHSTYLE", "CAPSTYLE", "JOINSTYLE"};
    for (int k = 0; k < 9; ++k)
        i.attributes[k] = static_cast<uint8_t>(tag->n(columns[k]));
    i.attributes[9] = static_cast<uint8_t>(tag->n("ADD_FLAGS") & 0x38);
}

// The display tag as the definition layer keeps it, for its font resolution.
struct TagRecord {
    run_context *rc;
    defobj_display_tag tag{};
    TagRecord(run_context *c, const rtm_defobj &t) : rc(c)
    {
        auto text = [&](const char *column) { return t.t(column) ? defmem_strdup(rc, t.t(column)) : nullptr; };
        tag.cm_text = text("CM_TEXT");
        tag.cm_fill = text("CM_FILL");
        tag.cm_bord = text("CM_BORD");
        static const char *const fonts[6] = {"FONTFACE", "FONTSIZE", "FONTSTYLE", "FONTWEIGHT", "CHARSET", "CHARWIDTH"};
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
int32_t resolve_font(const Walk &w, const rtm_defobj *tag, rti_font &out)
{
    run_context *rc = w.m.rc;
    const bool chars = character_kind(w, tag);
    if (w.m.bitmap && chars) {
        const std::string name = trimmed(tag ? tag->t("CM_TEXT") : nullptr);
        const std::pair<int32_t, uint8_t> cells[] = {{11951, 1}, {11953, 2}, {11952, 4}, {11956, 3},
                                                     {11954, 5}, {11955, 6}, {11957, 7}};
        out.attribute = 0;
        for (const auto &[number, code] : cells)
            if (names(rc, name, number))
                out.attribute = code;
        return 0;
    }
    std::string name;
    if (chars) {
        name = tag && tag->t("CM_TEXT") ? tag->t("CM_TEXT") : msg_text(rc, 11950);
    } else if (tag) {
        TagRecord record(rc, *tag);
        char *found = nullptr;
        rtm_resolve_font(rc, &record.tag, 0, &found);
        if (!found)
            return rtm_fail(rc, 1352);
        name = found;
        rmem_free(rc, found);
    } else {
        name = msg_text(rc, 11950);
    }
    if (w.m.bitmap) {
        out.name = name;
        return 0;
    }
    const std::pair<int32_t, uint8_t> attributes[] = {{11950, 0}, {11953, 2}, {11951, 1}, {11956, 3},
                                                      {11952, 4}, {11955, 6}, {11954, 5}, {11957, 7}};
    const std::string plain = trimmed(name.c_str());
    for (const auto &[number, code] : attributes)
        if (names(rc, plain, number))
            out.attribute = code;
    return 0;
}

// The instance's place against its parent: the first live anchor that names it as its tail,
// else the region's origin.
void anchor(const Walk &w, rti_instance &i, const rti_instance &parent)
{
    const int64_t own[4] = {i.x, i.y, i.width, i.height};
    const bool cells = w.def.layout.units == DEFUNIT_CHAR;
    for (uint32_t id : w.def.anchors) {
        const rtm_defobj *a = w.def.find(id);
        if (!a || (a->state & 0x10) || static_cast<uint32_t>(a->n("TAIL_ID")) != i.item_id)
            continue;
        const int64_t head[4] = {parent.x, parent.y, parent.width, parent.height};
        rtinst_anchor_offsets(head, a->n("HEAD_PCT"), a->n("HEAD_EDGE"), own, a->n("TAIL_PCT"), a->n("TAIL_EDGE"), i,
                              cells);
        i.anchor_across[5] = (a->n("COLLAPSE") & 0x1) ? 1 : 0;
        i.anchor_down[5] = (a->n("COLLAPSE") & 0x2) ? 1 : 0;
        return;
    }
    const int64_t origin[4] = {0, 0, 0, 0};
    rtinst_anchor_offsets(origin, 0, 1, own, 0, 1, i, cells);
}

// What every instance takes of its object: sizing, placement, texts run around its
// formatting, order, and the flags the formatter reads. 0 or 1216.
int32_t common_settings(const Walk &w, rti_instance &i, const rtm_defobj &o, const rti_instance &parent,
                        const rtm_defobj *enclosing, uint8_t region)
{
    const uint32_t flags = static_cast<uint32_t>(o.n("FORMATFLAG"));
    i.region = region;
    i.keep = (flags & 0x2000) && (flags & 0x4000);
    i.vertical_sizing = rtinst_vertical_sizing_code(flags);
    i.horizontal_sizing = rtinst_horizontal_sizing_code(flags);
    anchor(w, i, parent);
    if (o.has_text("PRE_CODE"))
        i.before_format = o.t("PRE_CODE");
    if (o.has_text("POST_CODE"))
        i.after_format = o.t("POST_CODE");
    i.display_order = static_cast<uint16_t>(o.n("DISP_ORDER"));
    i.expand = flags & 0x1;
    i.enclosing_print = enclosing && (enclosing->n("FORMATFLAG") & 0x20000) && i.role == 1;
    i.page_placement = rtinst_page_placement_code(flags);
    if ((i.page_placement == 3 || i.page_placement == 4) && (i.role == 3 || i.role == 4))
        return rtm_fail(w.m.rc, 1216, o.name.c_str());
    i.excluded = (o.marks & 0x10) ? 1 : 0;
    return 0;
}

void text_settings(rti_instance &i, const rtm_defobj &o)
{
    i.widow = o.n("MIN_WIDOWS") == -1 || (static_cast<uint32_t>(o.n("FORMATFLAG")) & 0x80000000u);
    i.max_lines = static_cast<int32_t>(o.n("MAX_LINES"));
    if (i.max_lines == 0)
        i.max_lines = -1;
    i.unlimited = i.max_lines == -1;
}

// The lines of a text: each segment (display tag, text) starts a font run, a newline a line.
int32_t lines_of(Walk &w, rti_instance &i, const std::vector<std::pair<uint32_t, std::string>> &segments)
{
    i.lines.emplace_back();
    for (const auto &[tag, text] : segments) {
        rti_font font;
        if (int32_t r = resolve_font(w, display_tag(w, tag), font))
            return r;
        i.lines.back().runs.push_back({tag, 0, font});
        for (char c : text) {
            if (c == '\n') {
                i.lines.emplace_back();
                i.lines.back().runs.push_back({tag, 0, font});
                continue;
            }
            i.lines.back().text += c;
            i.lines.back().runs.back().count++;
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

int32_t text_lines(Walk &w, rti_instance &i, const rtm_defobj &o)
{
    if (o.parts.empty())
        return rtm_fail(w.m.rc, 1300, o.name.c_str());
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
    const char *file = o.t("LINKEDFILE");
    std::string body;
    if (int32_t r = rtm_read_text_file(rc, file ? file : "", body))
        return r == 108 ? rtm_fail(rc, 119, o.name.c_str(), file ? file : "") : rtm_fail(rc, r, file ? file : "");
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
    const rtm_defobj *tag = display_tag(w, o.n("TAG"));
    tag_attributes(w, i, tag);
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
            if (int32_t r = type == 0 ? text_lines(w, i, o) : linked_text_lines(w, i, o))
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
    if (int32_t r = common_settings(w, i, o, parent, w.enclosing.empty() ? nullptr : w.enclosing.back(), w.region))
        return r;
    const bool takes_font = o.kind == DEFK_FIELD ? i.type == RTI_FIELD : o.kind == DEFK_BUTTON && w.m.bitmap && i.type == RTI_BUTTON;
    if (takes_font)
        if (int32_t r = resolve_font(w, tag, i.font))
            return r;
    rti_instance *made = instance.get();
    parent.contents.push_back(std::move(instance));
    if (contents) {
        w.enclosing.push_back(&o);
        if (int32_t r = build(w, *contents, *made, contents_role))
            return r;
        w.enclosing.pop_back();
    }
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
    Walk w{model, *model.def, layout, {}, 1, {}};
    w.region = parent.region ? parent.region : 1;
    return build(w, objects, parent, role);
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

int32_t rtinst_build_regions(rtm_model &model, rti_layout &layout)
{
    const rtm_layout_view &l = model.def->layout;
    for (int region = 0; region < 4; ++region) {
        layout.regions[region] = std::make_unique<rti_instance>();
        rti_instance &root = *layout.regions[region];
        root.type = RTI_FRAME;
        root.role = 3;
        root.region = static_cast<uint8_t>(region + 1);
        root.width = region == 0 ? l.body_wid : l.page_wid;
        root.height = region == 0 ? l.body_hgt : l.page_hgt;
        // Copy: building an instance reads the ordering's lists, which stay as they are.
        const std::vector<uint32_t> objects = model.def->regions[region];
        if (int32_t r = rtinst_build_tree(model, objects, root, 3, layout))
            return r;
    }
    return 0;
}
