// The default-layout generator: the selected groups and columns of the data model turned
// into frames, repeating frames, fields and labels of one layout region, named after what
// they show and placed inside a rectangle, so that a report gets a layout without anyone
// drawing it.
//
// A run either adds every object it placed or nothing: objects made for a run that fails a
// check or does not fit are taken out of the module again, and objects a style does not
// use are dropped as soon as the style knows it.
#include <algorithm>
#include <climits>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "converter.h"
#include "definition.h"
#include "definition_view.h"
#include "kolvane.h"
#include "run_model.h"
#include "k25_messages.h"

namespace {

// Helpers leave their faults pending in the run context, so the loops and passes below test this
// between steps and stop once it is true. dflt_generate asks it before it looks at a check's
// message or at a layout that did not fit.
bool failed(run_context *rc) { return (rc->pending_flags & ERR_PENDING_SET) != 0; }

// The caller chooses T, and it has to match the object's kind; defobj_header fits any object kind,
// because the object structs begin with it. The pointer is good until the matching defmem_unlock,
// so values are copied out before the unlock.
template <typename T>
T *lock(run_context *rc, defhandle *h)
{
    return static_cast<T *>(defmem_lock(rc, h));
}

// The value starts at 0, so a column that the getter leaves untouched reads as 0. Callers treat 0
// as "none", for example a SOURCE_ID of 0 ends a walk along summary sources.
uint32_t stored_int(run_context *rc, defhandle *h, const char *column)
{
    uint32_t value = 0;
    defobj_stored_int_get(rc, lock<defobj_header>(rc, h), column, &value);
    defmem_unlock(rc, h);
    return value;
}

// A refused write becomes a general pending error, but not when one is already pending, so that
// the first cause is the one that stays.
void set_stored(run_context *rc, defhandle *h, const char *column, uint32_t value)
{
    if (!defobj_stored_int_set(rc, lock<defobj_header>(rc, h), column, value) && !failed(rc))
        err_set_pending(rc, ERR_KIND_COMMON, 0);
    defmem_unlock(rc, h);
}

uint32_t item_id(run_context *rc, defhandle *h)
{
    const uint32_t id = lock<defobj_header>(rc, h)->item_id;
    defmem_unlock(rc, h);
    return id;
}

// Left, top, width and height in the units the run works in, which are layout units or character
// cells depending on unit_mode.
struct box {
    int32_t x, y, wd, ht;
};
// Geometry of an object; a frame a group does not have (a cross product's repeating frame)
// has none and takes no place.
box geometry(run_context *rc, defhandle *h)
{
    if (!h)
        return box{0, 0, 0, 0};
    auto *o = lock<defobj_header>(rc, h);
    box b{o->x, o->y, o->wd, o->ht};
    defmem_unlock(rc, h);
    return b;
}
// This and the helpers after it accept a null handle and do nothing. Layout code relies on that:
// drop() clears the handle of a frame a style does not use, and a cross product has no repeating
// frame, yet both are still passed in here.
void place(run_context *rc, defhandle *h, int32_t x, int32_t y)
{
    if (!h)
        return;
    auto *o = lock<defobj_header>(rc, h);
    o->x = x;
    o->y = y;
    defmem_unlock(rc, h);
}
void resize(run_context *rc, defhandle *h, int32_t wd, int32_t ht)
{
    if (!h)
        return;
    auto *o = lock<defobj_header>(rc, h);
    o->wd = wd;
    o->ht = ht;
    defmem_unlock(rc, h);
}
// Sets bits on top of those already there. The region passed to the run lives in the same word,
// put there by common(), so after creation the flags are changed through this and clear_flags and
// not assigned afresh.
void add_flags(run_context *rc, defhandle *h, uint32_t bits)
{
    if (!h)
        return;
    lock<defobj_header>(rc, h)->format_flags |= bits;
    defmem_unlock(rc, h);
}
void clear_flags(run_context *rc, defhandle *h, uint32_t bits)
{
    if (!h)
        return;
    lock<defobj_header>(rc, h)->format_flags &= ~bits;
    defmem_unlock(rc, h);
}
// A missing object reports no flags, so a parent that copies its child's low bits upward simply
// copies nothing.
uint32_t flags_of(run_context *rc, defhandle *h)
{
    if (!h)
        return 0;
    const uint32_t f = lock<defobj_header>(rc, h)->format_flags;
    defmem_unlock(rc, h);
    return f;
}

struct dflt_node;

struct dflt_extent {
    int32_t width, height;
};

// One selected column with the objects made to show it. The layout passes find the objects through
// this record, so an object has to be dropped through the record's own handle for the record to
// see that it is gone.
struct dflt_column_record {
    defhandle *column = nullptr;
    // Holds a button instead of a field for a column that new_field_or_button shows as one; both
    // are sized and placed in the same way.
    defhandle *field = nullptr;
    defhandle *label = nullptr;
    // The line drawn under the label in layout units. In character cells it stays null, since
    // there the underline is a second text segment of the label. It is kept so that moving the
    // record moves the line too.
    defhandle *second = nullptr;
    dflt_column_record *link = nullptr;  // the record of the column it summarises
    uint32_t source_id = 0;         // that column, when the summary is placed under it
    // The wrapped row, counted from 0, on which the column stands. bucket_below uses it to put
    // summaries of first-row columns in one line and those of second-row columns in the next.
    int32_t row = 0;
    int32_t stack = 0;              // height of the summaries stacked under it so far
    // A cross-product summary's cell: the across and down nodes its product order names
    // (the matrix itself for a dimension it does not name); none without a product order.
    dflt_node *cell_across = nullptr, *cell_down = nullptr;
};

// One level of the layout. The parent sets the origin and limits, the node's own pass moves the
// cursor and grows the extent, and the parent then reads the extent back to place what follows.
// Nodes are owned by dflt_context::nodes, so the links between them carry no ownership.
struct dflt_node {
    dflt_node *parent = nullptr;
    std::vector<dflt_node *> children;
    int16_t kind = 0;  // 0 group, 1 cross product laid out as a matrix, 3 report level
    // Null for the report level, which stands for no group. Code that reads the group or names it
    // in a failure must therefore not be given the root.
    defhandle *group = nullptr;
    uint32_t group_id = 0;
    // The group's direction without the selection bit. Bit 0x001 selects the down layout in
    // lay_out_tabular; without it the node is laid out across.
    uint16_t direction = 0;
    defhandle *group_frame = nullptr, *header_frame = nullptr, *repeating_frame = nullptr;
    defhandle *letter = nullptr;
    // Footers are frames around summaries, expansions are frames around rows that hold an
    // expandable field, and extra holds the underlines and row labels of summaries. They are kept
    // apart from the records so that a matrix can move them with their chain.
    std::vector<defhandle *> footers, expansions, extra;
    // Labelled columns flow one after another in the node's own rows. Unlabelled ones are
    // summaries that stand at their source column, and are mostly placed by a node further in,
    // through summaries_of.
    std::vector<dflt_column_record *> labelled, unlabelled;
    // A matrix's chains of product groups (outermost first) and its matrix objects.
    std::vector<dflt_node *> down, across;
    std::vector<defhandle *> matrices;
    // Origin and outer limits, given by the parent before the node is laid out. The node subtracts
    // its frame gaps from copies and tests its final extent against these.
    int32_t x0 = 0, y0 = 0, right_limit = 0, bottom_limit = 0;
    // The cursor and the farthest edges reached. The edges are also input: the fields pass of a
    // down node starts at the bottom that its header pass left, and that of an across node at the
    // right.
    int32_t cx = 0, cy = 0, right = 0, bottom = 0;
    int32_t rows = 0;
    // How many frame gaps deep the node lies. The difference from max_depth tells how far its
    // fields must be pushed in to line up with those of the innermost level.
    int16_t depth = 0;
};

// The state of one run. dflt_context_init sets tags and spacing, builds the node tree, makes the
// objects of its groups and links summaries to their sources; one of the layout methods then
// checks the plan and gives the objects their places. Only after that are unplaced fields dropped
// and the object list reordered. Objects go into the module as they are made, so a run that ends
// early must still pass through dflt_finish.
struct dflt_context {
    dflt_context(run_context *r, defhandle *m, defhandle *l, int32_t s, int16_t mode)
        : rc(r), module(m), layout(l), style(s), unit_mode(mode)
    {
    }
    run_context *rc;
    defhandle *module;
    defhandle *layout;
    int32_t style;
    // 0 works in layout units, 1 and 2 in character cells of size 1 by 1. With 1 the objects take
    // the module's default display tags; with 2 the area is first converted to characters and the
    // result is scaled back by rescale.
    int16_t unit_mode;
    defhandle *base_tag = nullptr, *text_tag = nullptr, *frame_tag = nullptr;
    // Stays 0 in both character modes, so sums that add it need no test of the mode.
    int32_t line_width = 0;
    int32_t area_x = 0, area_y = 0, area_wd = 0, area_ht = 0;
    int32_t cell_w = 1, cell_h = 1;
    // In character modes gap_x and spacing_x are set to 1 and the rest stay 0, so nested frames
    // share edges there, while in layout units each frame gets room for its pen.
    int32_t inset_x = 0, inset_y = 0, gap_x = 0, gap_y = 0, group_gap_x = 0, group_gap_y = 0;
    int32_t spacing_x = 0, spacing_y = 0;
    int16_t max_depth = 0;
    // Row start and limits of the section being filled, shared by all nodes. A nested node
    // overwrites them, so a node has to finish placing its own columns before it goes on to its
    // children.
    int32_t start_x = 0, start_y = 0, limit_r = 0, limit_b = 0;
    uint32_t region = 0;
    int32_t pass = 1;
    // 0 while everything fits. 1 names a column that does not fit, 2 a group too large for its
    // limits, 3 a matrix whose columns wrapped, 4 a matrix too large. It turns the run's result
    // into 2, while message, set by the checks, turns it into 0.
    int32_t failure = 0;
    std::string failed_name;
    // row_wrapped is set by the form and down placers and cleared at the start of a matrix, where
    // a wrap is a failure. expandable is cleared for each list of columns and read by the caller
    // after the list is done.
    bool row_wrapped = false, expandable = false, suppress_expansion = false;
    // Flag bits gathered from the columns of the current section, handed on to the frames around
    // them when the section ends.
    uint32_t elasticity = 0;
    int32_t message = 0;
    std::string message_name;

    // Part of the context itself and not in nodes, so the destructor must not delete it. Its
    // children are the top groups and its labelled columns fill the report footer.
    dflt_node root;
    std::string report_name;
    std::vector<dflt_column_record *> records;
    std::vector<dflt_node *> nodes;
    // Every object this run made, so that a failed run takes them all out again.
    std::vector<defhandle *> made;

    ui_font *font = nullptr;
    const dflt_font_record *font_record = nullptr;

    // Adds line_width to the size of every field and label and changes how the underlines are
    // spaced. Sizes and gaps both test it, so they must agree on it for rows to line up.
    bool qa_lw() const { return (rc->qa_flags & 2) != 0; }
    bool qa_fm() const { return (rc->qa_flags & 4) != 0; }

    // ---- Objects, names and sizes ----------------------------------------------------

    ca_list *names() { return defobj_get_child_list(rc, module, 4); }

    // Names the object after a base name with an affix before it (a base name whose second
    // character is "_" losing its first two) or after it, sorted into the module's name list;
    // its old name leaves the list first when asked.
    void dflt_set_object_name(defhandle *object, bool drop_old, bool prefix, const char *affix, const std::string &base)
    {
        ca_list *list = names();
        if (drop_old) {
            // The object lets go of its old entry before that entry leaves the list and is freed,
            // so it does not point at freed memory if the new name cannot be made.
            auto *o = lock<defobj_header>(rc, object);
            defhandle *old = o->name_entry;
            o->name_entry = nullptr;
            defmem_unlock(rc, object);
            if (old) {
                calpfdelete(rc->ca, list, reinterpret_cast<uintptr_t>(old));
                defmem_free(rc, old);
            }
        }
        // With the affix "R_" in front, "G_DEPT" becomes "R_DEPT". With the suffix "_HDR" and the
        // base "M_DEPT" it becomes "M_DEPT_HDR"; the base is not shortened in that case.
        const std::string text = prefix ? prefixed(affix, base) : base + affix;
        defhandle *normal = defobj_rename_in_list(rc, list, defmem_strdup(rc, text.c_str()));
        defhandle *entry = normal ? deflist_new_entry(rc, nullptr, normal) : nullptr;
        // Without an entry the object stays unnamed and an error is left pending, so the run fails
        // and dflt_finish takes the object out again.
        if (!entry) {
            defmem_free(rc, normal);
            if (!failed(rc))
                err_set_pending(rc, ERR_KIND_COMMON, 0);
            return;
        }
        deflist_insert_sorted(rc, list, entry);
        defobj_move_attachment(rc, entry, object);
    }
    // The affix before a base name, which loses a leading "X_".
    static std::string prefixed(const char *affix, const std::string &base)
    {
        // The length test protects the look at the second character, so an empty or one-letter
        // base is kept whole. "E_SAL" with "F_" gives "F_SAL", while "SAL" gives the same result
        // with nothing removed.
        return affix + (base.size() > 1 && base[1] == '_' ? base.substr(2) : base);
    }

    // Every object of a run has to be made here, because the made list drives the clean-up, the
    // reordering and the rescaling. An object created directly would be missed by all three.
    defhandle *create(int32_t kind)
    {
        defhandle *h = nullptr;
        defobj_create(rc, module, kind, &h);
        if (!h) {
            if (!failed(rc))
                err_set_pending(rc, ERR_KIND_COMMON, 0);
            return nullptr;
        }
        made.push_back(h);
        return h;
    }
    // In mode 1 the tag passed in is ignored and the module's default for the kind is used; the
    // run's own tags are still null in that mode.
    defhandle *tag_for(int32_t kind, defhandle *own)
    {
        return unit_mode == 1 ? defobj_default_display_tag(rc, module, kind) : own;
    }
    // Assigns the flags instead of adding to them, so it must come before any add_flags on the
    // object. Flag tests elsewhere look at single bits, as the region is mixed into the same word.
    void common(defhandle *h, defhandle *tag, uint32_t bits)
    {
        auto *o = lock<defobj_header>(rc, h);
        o->display_tag = tag;
        o->format_flags = region | bits;
        defmem_unlock(rc, h);
    }

    // Makes a frame without position or size; the layout passes give it both. Only a repeating
    // frame is passed a nonzero direction, so in the form letter style the limit of 1 reaches the
    // repeating frame and not the plain frames, which get -1.
    defhandle *frame_object(dflt_node *node, uint16_t direction)
    {
        defhandle *f = create(DEFK_FRAME);
        if (!f)
            return nullptr;
        common(f, tag_for(DEFK_FRAME, base_tag), 0);
        auto *fr = lock<defobj_frame>(rc, f);
        fr->direction = direction;
        fr->min_widows = 1;
        fr->max_lines = style == DFLT_FORM_LETTER && direction ? 1 : -1;
        defmem_unlock(rc, f);
        for (auto [column, value] : std::initializer_list<std::pair<const char *, uint32_t>>{
                 {"GROUP_ID", node->group_id}, {"CONTINUED", 0}, {"MIN_ORPHAN", 1}, {"BETWEEN_X", 0}, {"BETWEEN_Y", 0}})
            set_stored(rc, f, column, value);
        return f;
    }
    defhandle *dflt_new_repeating_frame(dflt_node *node)
    {
        defhandle *f = frame_object(node, node->direction);
        if (f)
            dflt_set_object_name(f, false, true, "R_", group_name(node));
        return f;
    }
    // A frame of the group: "M_" and the group's name, then the suffix.
    defhandle *dflt_new_group_frame(dflt_node *node, const char *suffix)
    {
        defhandle *f = frame_object(node, 0);
        // The group name loses its prefix first and then gets the suffix: "G_EMP" with "_GRPFR"
        // becomes "M_EMP_GRPFR".
        if (f)
            dflt_set_object_name(f, false, false, suffix, prefixed("M_", group_name(node)));
        return f;
    }
    defhandle *dflt_new_footer_frame(dflt_node *node)
    {
        defhandle *f = dflt_new_group_frame(node, "_FTR");
        if (!f)
            return nullptr;
        add_flags(rc, f, 0x800);
        // Being on this list is what lets a matrix move the footer with its chain, count it in the
        // matrix's extent and drop it at the end.
        node->footers.push_back(f);
        return f;
    }
    std::string group_name(dflt_node *node) { return node->kind == 3 ? report_name : defmem_text(rc, lock<defobj_header>(rc, node->group)->name); }

    std::string mask_of(defhandle *column)
    {
        auto *c = lock<defobj_column>(rc, column);
        const uint8_t type = c->data_type;
        defmem_unlock(rc, column);
        if (type == 2)
            return "DD-MON-YY";
        if (type != 1)
            return "";
        // Read as signed, so a negative scale falls into the first case below. Precision 5 and
        // scale 0 give "-99990"; without a precision the mask is "-0".
        const int32_t p = static_cast<int32_t>(stored_int(rc, column, "PRECISION"));
        const int32_t s = static_cast<int32_t>(stored_int(rc, column, "SCALE"));
        // Without a precision the column holds any number: one digit is shown at least.
        if (s < 1)
            return "-" + std::string(std::max(p - 1, 0), '9') + "0";
        // One place before the point is a 0, so a value below one still shows a digit: precision 7
        // and scale 2 leave four nines and give "-99990.00". When the scale reaches the precision,
        // as with 2 and 4, the last case gives "-0.0000".
        if (s < p)
            return "-" + std::string(p - s - 1, '9') + "0." + std::string(s, '0');
        return "-0." + std::string(s, '0');
    }

    defhandle *dflt_new_field(defhandle *column)
    {
        defhandle *f = create(DEFK_FIELD);
        if (!f)
            return nullptr;
        common(f, tag_for(DEFK_FRAME, base_tag), 0x10000000);
        // Read before the field is locked. Without the flag, or for a column that is neither a
        // number nor a date, the text is empty and the field's mask is left as it was created.
        const std::string mask = qa_fm() ? mask_of(column) : "";
        auto *fi = lock<defobj_field>(rc, f);
        fi->text_wrap = 4;
        fi->min_widows = 1;
        fi->max_lines = -1;
        fi->pgn_reset = 1;
        if (!mask.empty())
            fi->mask = defmem_strdup(rc, mask.c_str());
        defmem_unlock(rc, f);
        // The field is tied to its column by id and not by handle or name, so its own name may
        // differ from the column's.
        for (auto [c, value] : std::initializer_list<std::pair<const char *, uint32_t>>{
                 {"SOURCE_ID", item_id(rc, column)}, {"CONTINUED", 0}, {"ALIGNMENT", 4}, {"MIN_ORPHAN", 1}})
            set_stored(rc, f, c, value);
        dflt_set_object_name(f, false, true, "F_", defmem_text(rc, lock<defobj_header>(rc, column)->name));
        defmem_unlock(rc, column);
        return f;
    }

    // A sound or video column read from a file shows as a button that plays it.
    defhandle *new_field_or_button(defhandle *column)
    {
        auto *c = lock<defobj_column>(rc, column);
        const uint8_t type = c->data_type;
        const bool from_file = (c->flags & 0x40) != 0;
        defmem_unlock(rc, column);
        const uint32_t file_type = stored_int(rc, column, "FILE_TYPE");
        // A button needs both: file type 11 or 12, and a column that either carries flag 0x40 or
        // has one of the types 4, 5 and 6. Anything else, such as a number column with a file type
        // set, becomes an ordinary field.
        if ((file_type != 11 && file_type != 12) || !(from_file || type == 4 || type == 5 || type == 6))
            return dflt_new_field(column);
        return dflt_new_button(column, file_type);
    }
    defhandle *dflt_new_button(defhandle *column, uint32_t file_type)
    {
        defhandle *b = create(DEFK_BUTTON);
        if (!b)
            return nullptr;
        common(b, tag_for(DEFK_FRAME, base_tag), 0x10000000);
        // The button's text comes from the messages; when there is none the button gets an empty
        // text and is still made.
        const char *look = msg_text(rc, file_type == 11 ? 22071 : 22072);
        auto *bt = lock<defobj_button>(rc, b);
        bt->type = file_type == 11 ? 2 : 3;
        bt->lookstr = defmem_strdup(rc, look ? look : "");
        defmem_unlock(rc, b);
        set_stored(rc, b, "SOURCE", item_id(rc, column));
        set_stored(rc, b, "ICONIC", 0);
        dflt_set_object_name(b, false, true, "U_", defmem_text(rc, lock<defobj_header>(rc, column)->name));
        defmem_unlock(rc, column);
        return b;
    }

    // The text is an object of its own that points back to the boilerplate by id and hangs in its
    // segment list. If the list cannot take it, false is returned with an error pending, and the
    // failed run is then taken out as a whole.
    bool dflt_new_text_segment(defhandle *boilerplate, const std::string &text)
    {
        defhandle *s = create(DEFK_TEXT_SEGMENT);
        if (!s)
            return false;
        auto *t = lock<defobj_text>(rc, s);
        t->h.display_tag = tag_for(DEFK_BOILERPLATE, base_tag);
        t->object_id = item_id(rc, boilerplate);
        t->text = defmem_strdup(rc, text.c_str());
        defmem_unlock(rc, s);
        ca_list *segments = lock<defobj_boilerplate>(rc, boilerplate)->segments;
        defmem_unlock(rc, boilerplate);
        if (calpinsert(rc->ca, segments, -2, reinterpret_cast<uintptr_t>(s)) != 0) {
            err_pending_from_common_area(rc);
            return false;
        }
        return true;
    }

    // A text boilerplate named after the column ("B_tbp" without one), holding the text
    // when one is given.
    defhandle *dflt_new_text_boilerplate(defhandle *column, const std::string *text)
    {
        defhandle *b = create(DEFK_BOILERPLATE);
        if (!b)
            return nullptr;
        common(b, tag_for(DEFK_BOILERPLATE, base_tag), 0x10000000);
        auto *bp = lock<defobj_boilerplate>(rc, b);
        bp->type = 0;
        bp->min_widows = 1;
        bp->min_orphan = 1;
        bp->max_lines = -1;
        bp->text_wrap = 4;
        bp->alignment = 4;
        defmem_unlock(rc, b);
        if (column) {
            dflt_set_object_name(b, false, true, "B_", defmem_text(rc, lock<defobj_header>(rc, column)->name));
            defmem_unlock(rc, column);
        } else {
            dflt_set_object_name(b, false, false, "", "B_tbp");
        }
        // Without a text the boilerplate has no segments yet. The form letter starts this way and
        // gets one segment for each column as dflt_place_letter_field runs.
        if (text)
            dflt_new_text_segment(b, *text);
        return b;
    }

    // A horizontal line from (x, y) of the width, its end one short when asked.
    defhandle *dflt_new_graphic_boilerplate(defhandle *column, int32_t x, int32_t y, int32_t width, int32_t height, bool one_short)
    {
        defhandle *b = create(DEFK_BOILERPLATE);
        if (!b)
            return nullptr;
        common(b, unit_mode == 1 ? defobj_default_display_tag(rc, module, DEFK_BOILERPLATE) : frame_tag, 0x10000000);
        const int32_t points[4] = {x, y, x + width - (one_short ? 1 : 0), y};
        defhandle *array = defmem_alloc(rc, sizeof points);
        // If there is no memory for the points, the boilerplate itself is already in the made
        // list, so returning null here does not lose it: the failed run drops it.
        if (!array) {
            if (!failed(rc))
                err_set_pending(rc, ERR_KIND_COMMON, 0);
            return nullptr;
        }
        std::memcpy(defmem_lock(rc, array), points, sizeof points);
        defmem_unlock(rc, array);
        auto *bp = lock<defobj_boilerplate>(rc, b);
        bp->type = 2;
        bp->h.x = x;
        bp->h.y = y;
        bp->h.wd = width;
        bp->h.ht = height;
        bp->num_points = 2;
        bp->points = array;
        defmem_unlock(rc, b);
        for (const char *c : {"ARROWSTYLE", "ROTANGLE"})
            set_stored(rc, b, c, 0);
        dflt_set_object_name(b, false, true, "B_", defmem_text(rc, lock<defobj_header>(rc, column)->name));
        defmem_unlock(rc, column);
        return b;
    }

    // Takes an object the run made out of the module again: its name, its segments, its
    // place in the module's lists.
    void drop(defhandle *&h)
    {
        if (!h)
            return;
        // The caller's handle is cleared first, so later placing and flag calls through it do
        // nothing. Any other copy of the handle still points at the freed object, so drop must be
        // given the one the layout goes on using.
        defhandle *object = h;
        h = nullptr;
        auto *o = lock<defobj_header>(rc, object);
        defhandle *entry = o->name_entry;
        o->name_entry = nullptr;
        ca_list *segments = o->kind == DEFK_BOILERPLATE ? reinterpret_cast<defobj_boilerplate *>(o)->segments : nullptr;
        defmem_unlock(rc, object);
        if (entry) {
            calpfdelete(rc->ca, names(), reinterpret_cast<uintptr_t>(entry));
            // The entry's text was handed to the object as its name.
            auto *e = lock<deflist_entry>(rc, entry);
            e->object = nullptr;
            defmem_unlock(rc, entry);
            defmem_free(rc, entry);
        }
        // A boilerplate takes its text segments with it. They are collected before the list is
        // cleared, since afterwards nothing in the boilerplate leads to them.
        std::vector<defhandle *> parts{object};
        for (int32_t i = 0; segments && i < calpnitems(rc->ca, segments); ++i)
            parts.push_back(reinterpret_cast<defhandle *>(calpitem(rc->ca, segments, i)));
        if (segments)
            calpclear(rc->ca, segments);
        auto *m = lock<defobj_module>(rc, module);
        for (defhandle *p : parts) {
            const int32_t kind = lock<defobj_header>(rc, p)->kind;
            defmem_unlock(rc, p);
            // Each part leaves the list of its own kind and the list of all objects, as well as
            // the made list, before its memory is freed, so none of the three keeps a dead handle.
            calpfdelete(rc->ca, m->kind_lists[kind], reinterpret_cast<uintptr_t>(p));
            calpfdelete(rc->ca, m->all_objects, reinterpret_cast<uintptr_t>(p));
            made.erase(std::remove(made.begin(), made.end(), p), made.end());
            defobj_free(rc, p);
        }
        defmem_unlock(rc, module);
    }

    int32_t field_width(defhandle *column)
    {
        // The stored width counts 1/10000 of a cell: with cells 120 wide, 25000 gives 300. The
        // product is taken in 64 bits because it can exceed 32 before the division, which drops
        // the fraction.
        const int64_t w = static_cast<int64_t>(cell_w) * stored_int(rc, column, "DFLT_WID") / 10000;
        return static_cast<int32_t>(w) + (qa_lw() ? line_width : 0);
    }
    int32_t field_height(defhandle *column)
    {
        const int64_t h = static_cast<int64_t>(cell_h) * stored_int(rc, column, "DFLT_HGT") / 10000;
        return static_cast<int32_t>(h) + (qa_lw() ? line_width : 0);
    }
    std::string label_text(defhandle *column)
    {
        const std::string t = defmem_text(rc, lock<defobj_column>(rc, column)->dflt_lbl);
        defmem_unlock(rc, column);
        return t;
    }
    // A label text's extent: in character cells its characters, in layout units its width
    // as the toolkit measures it in the run's font; one cell high.
    dflt_extent dflt_text_extent(const std::string &text)
    {
        int64_t width = 0;
        // Measuring needs a font and a record with a nonzero denominator; without them layout
        // units also fall back to counting cells. 50 pixels at 15 units per pixel give 750.
        if (unit_mode == 0 && font && font_record && font_record->units_den) {
            const int64_t pixels = uitxma(font_record->toolkit, text.c_str(), static_cast<int32_t>(text.size()), font, 0, 0);
            width = pixels * font_record->units_num / font_record->units_den;
        } else {
            // Steps by whole characters and not by bytes, so a character of several bytes takes
            // one cell.
            for (const char *p = text.c_str(); *p; p += conv_char_length(rc, p))
                width += cell_w;
        }
        const int32_t lw = qa_lw() ? line_width : 0;
        return {static_cast<int32_t>(width) + lw, cell_h + lw};
    }
    int32_t label_height() { return cell_h + (qa_lw() ? line_width : 0); }
    // The room between values and the summaries below them, which holds the underline. In
    // character cells a line of dashes needs a full row; in layout units the pen's width is
    // enough, with half a cell more when the line-width flag is set.
    int32_t summary_gap()
    {
        if (unit_mode != 0)
            return cell_h + (qa_lw() ? line_width : 0);
        return qa_lw() ? cell_h / 2 + line_width : line_width;
    }
    // A column takes the wider of its label and its field. The label pass and the field pass both
    // step by this width, so a field ends up in the same slot as its label: a label of 12 over a
    // field of 8 takes 12 in both.
    int32_t slot_width(dflt_column_record *r) { return std::max(r->label ? dflt_text_extent(label_text(r->column)).width : 0, field_width(r->column)); }
    int32_t slot_height(dflt_column_record *r) { return std::max(r->label ? label_height() : 0, field_height(r->column)); }

    void set_failure(int32_t code, defhandle *named)
    {
        // Placing stops at the next test of failure. The handle is locked to read its name, so it
        // must be a real column or group; the report level has none to give.
        failure = code;
        failed_name = defmem_text(rc, lock<defobj_header>(rc, named)->name);
        defmem_unlock(rc, named);
    }

    // ---- Plan ------------------------------------------------------------------------

    // The group hierarchy the run builds over the module: children, siblings and the
    // product groups of each cross product.
    rtm_definition view;
    // Filled together with the view by read_hierarchy, which has to run before the plan. Lookups
    // use at(), so a group id missing from the map throws instead of giving a null handle.
    std::map<uint32_t, defhandle *> group_handles;
    const rtm_group_links &links(uint32_t g) const { return view.hierarchy.at(g); }

    // Reads the hierarchy; false after a fault of the data model (the pending error).
    bool read_hierarchy() { return rtm_prepare_layout_tree(rc, module, view, group_handles) == 0; }

    dflt_node *new_node(dflt_node *parent, uint32_t g, uint16_t direction)
    {
        auto *node = new dflt_node;
        // The node is owned by this list, which the destructor empties. It is not added to the
        // parent's children here, because chain nodes are linked later and in a different place.
        nodes.push_back(node);
        node->parent = parent;
        node->group = group_handles.at(g);
        node->group_id = g;
        node->direction = direction;
        return node;
    }

    // The nodes of the selected groups from this group along its siblings, appended to the
    // parent's children; an unselected group's children, or its cross product's chains,
    // taking its place.
    void dflt_plan_nodes(dflt_node *parent, uint32_t first)
    {
        // Siblings are followed in a loop and children by recursion, so the nodes come out in the
        // order of the data model.
        for (uint32_t g = first; g; g = links(g).next) {
            auto *gr = lock<defobj_group>(rc, group_handles.at(g));
            // Bit 0x8000 marks the group as selected; the lower bits are its direction.
            const uint16_t dir = gr->dflt_dir;
            defmem_unlock(rc, group_handles.at(g));
            const bool cross = view.find(g)->n("CROSS_PROD") == 1;
            // An unselected plain group gets no node and its children move up. With A selected, B
            // below it unselected and C below B selected, C becomes a child of A.
            if (!(dir & 0x8000) && !cross) {
                dflt_plan_nodes(parent, links(g).first_child);
                continue;
            }
            // The member groups are turned into nodes before the cross product's own node exists,
            // so the chains can go below it or, when it is not selected, straight below the
            // parent.
            std::vector<dflt_node *> down, across;
            if (cross)
                dflt_plan_split_matrix(links(g).first_member, down, across);
            if (!(dir & 0x8000)) {
                // The chains stand in the cross product's place, the across chain under the
                // deepest node of the down chain, its children under the deepest of all.
                dflt_node *deepest = hang_chain(parent, down);
                deepest = hang_chain(deepest, across);
                dflt_plan_nodes(deepest, links(g).first_child);
                continue;
            }
            dflt_node *node = new_node(parent, g, dir & 0x7fff);
            parent->children.push_back(node);
            // Only the matrix style crosses the chains. In the other styles a selected cross
            // product becomes an ordinary level with the down chain, the across chain and its own
            // children nested inside one another.
            if (cross && style == DFLT_MATRIX) {
                node->kind = 1;
                node->down = down;
                node->across = across;
                // Each chain nests: its nodes hang one inside the other below the matrix,
                // apart from the matrix's own children (its cells).
                for (auto *chain : {&node->down, &node->across})
                    for (size_t i = 0; i < chain->size(); ++i) {
                        (*chain)[i]->parent = i ? (*chain)[i - 1] : node;
                        if (i)
                            (*chain)[i - 1]->children.push_back((*chain)[i]);
                    }
                dflt_plan_nodes(node, links(g).first_child);
            } else if (cross) {
                dflt_node *deepest = hang_chain(node, down);
                deepest = hang_chain(deepest, across);
                dflt_plan_nodes(deepest, links(g).first_child);
            } else {
                dflt_plan_nodes(node, links(g).first_child);
            }
        }
    }
    // Each node of the chain the only child of the one before, the first under the parent;
    // the deepest node (the parent for an empty chain).
    static dflt_node *hang_chain(dflt_node *parent, const std::vector<dflt_node *> &chain)
    {
        // For a chain of Dept and Job under P the result is P, then Dept, then Job, and Job is
        // returned so that the caller can hang the next chain or the children there.
        for (dflt_node *n : chain) {
            n->parent = parent;
            parent->children.push_back(n);
            parent = n;
        }
        return parent;
    }
    // The product groups' nodes in order, split by direction into the down chain (bit
    // 0x001) and the across chain (the others), outermost first.
    void dflt_plan_split_matrix(uint32_t first_member, std::vector<dflt_node *> &down, std::vector<dflt_node *> &across)
    {
        // A temporary parent on the stack that collects the member nodes. They point back at it
        // for a short while, so each returned node must be given a new parent, which both
        // hang_chain and the matrix branch of dflt_plan_nodes do.
        dflt_node holder;
        dflt_plan_nodes(&holder, first_member);
        std::vector<dflt_node *> all;
        std::function<void(dflt_node *)> flatten = [&](dflt_node *n) {
            all.push_back(n);
            for (dflt_node *c : n->children)
                flatten(c);
        };
        for (dflt_node *n : holder.children)
            flatten(n);
        for (dflt_node *n : all) {
            // The nesting between member groups is undone here, since the chains define a new one;
            // old children left in place would be laid out twice.
            n->children.clear();
            (n->direction & 0x001 ? down : across).push_back(n);
        }
    }

    static bool is_summary(run_context *rc, defhandle *column)
    {
        auto *c = lock<defobj_column>(rc, column);
        // Only such a column is followed through its SOURCE_ID; a walk that reaches any other
        // unselected column ends there without a result.
        const bool s = c->source == 1 && !(c->flags & 0x10);
        defmem_unlock(rc, column);
        return s;
    }

    void dflt_create_group_objects(dflt_node *node)
    {
        // The report level gets no frames here; its footer frame is made by dflt_report_footer,
        // and only when there is something to put in it.
        if (node->kind != 3) {
            node->group_frame = dflt_new_group_frame(node, "_GRPFR");
            node->header_frame = dflt_new_group_frame(node, "_HDR");
            // A cross product does not repeat by itself, its member groups do. The handle stays
            // null, and the geometry and flag helpers treat it as a frame that takes no place.
            if (stored_int(rc, node->group, "CROSS_PROD") != 1)
                node->repeating_frame = dflt_new_repeating_frame(node);
            if (style == DFLT_FORM_LETTER)
                node->letter = dflt_new_text_boilerplate(nullptr, nullptr);
        }
        std::vector<defhandle *> columns;
        if (node->kind == 3) {
            columns = report_columns();
        } else {
            ca_list *list = lock<defobj_group>(rc, node->group)->columns;
            defmem_unlock(rc, node->group);
            for (int32_t i = 0; list && i < calpnitems(rc->ca, list); ++i)
                columns.push_back(reinterpret_cast<defhandle *>(calpitem(rc->ca, list, i)));
        }
        // Stays false outside the three tabular styles even when labels exist, because there a
        // label stands beside its field and the header frame is dropped further down.
        bool any_label = false;
        for (defhandle *column : columns) {
            if (failed(rc))
                return;
            auto *c = lock<defobj_column>(rc, column);
            const bool selected = (c->flags & 0x20) != 0;
            defmem_unlock(rc, column);
            if (!selected)
                continue;
            auto *r = new dflt_column_record;
            records.push_back(r);
            r->column = column;
            r->field = new_field_or_button(column);
            const bool tabular = style == DFLT_TABULAR || style == DFLT_MASTER_DETAIL || style == DFLT_MATRIX;
            // These records stay without a label at this point. dflt_layout_matrix_node sorts them
            // by cell and place_as_columns makes labels for the innermost ones.
            if (node->kind == 1) {
                // A matrix's own columns are its cells' summaries: placed by their cells.
                r->source_id = is_summary(rc, column) ? dflt_cross_summary_source(node, column) : 0;
                node->unlabelled.push_back(r);
                continue;
            }
            // The source is stored within the test: a summary with a selected source goes to the
            // unlabelled list and stands under that column. One without a source falls through and
            // is shown as an ordinary column with its label.
            if (tabular && is_summary(rc, column) && (r->source_id = dflt_summary_source(node, column)) != 0) {
                node->unlabelled.push_back(r);
                continue;
            }
            const std::string label = label_text(column);
            if (!label.empty())
                r->label = dflt_new_text_boilerplate(column, &label);
            if (r->label && tabular)
                any_label = true;
            node->labelled.push_back(r);
        }
        if (!any_label)
            drop(node->header_frame);
        for (dflt_node *child : node->children)
            dflt_create_group_objects(child);
        // The chains nest, so their first nodes take the rest with them.
        for (auto *chain : {&node->down, &node->across})
            if (!chain->empty())
                dflt_create_group_objects(chain->front());
    }

    // The innermost node of the chain whose group the ids name; the matrix when none does.
    static dflt_node *named_in(dflt_node *matrix, const std::vector<dflt_node *> &chain, const std::vector<uint32_t> &ids)
    {
        // Searched from the inside out. For a chain of Region and City, ids that name both give
        // City, those that name only Region give Region, and ids that name neither give the
        // matrix, which means a total over the whole dimension.
        for (auto it = chain.rbegin(); it != chain.rend(); ++it)
            if (std::find(ids.begin(), ids.end(), (*it)->group_id) != ids.end())
                return *it;
        return matrix;
    }
    // The cell of a column's product order in a matrix; false without a product order.
    bool cell_of(dflt_node *matrix, defhandle *column, dflt_node *&across, dflt_node *&down)
    {
        const std::string order = defmem_text(rc, lock<defobj_column>(rc, column)->prod_order);
        defmem_unlock(rc, column);
        // A column without a product order leaves both outputs as they were, so callers set them
        // to null first or clear them after a false result.
        if (order.empty())
            return false;
        const std::vector<uint32_t> ids = defid_parse_list(rc, view, order.c_str(), 0);
        across = named_in(matrix, matrix->across, ids);
        down = named_in(matrix, matrix->down, ids);
        return true;
    }

    // The column a cross-product summary goes under, walking its sources as for any summary
    // but cell by cell: a source in the current group stops the walk unless it lies in the
    // same column of the matrix and another row.
    uint32_t dflt_cross_summary_source(dflt_node *node, defhandle *column)
    {
        uint32_t current = node->group_id;
        dflt_node *cur_a = nullptr, *cur_d = nullptr;
        cell_of(node, column, cur_a, cur_d);
        uint32_t source = stored_int(rc, column, "SOURCE_ID");
        // The step limit ends the walk when the sources form a circle. Running out of steps gives
        // 0, as a missing source does.
        for (size_t steps = 0; source && steps < 256; ++steps) {
            defhandle *s = defobj_find_by_id(rc, module, source);
            if (!s)
                return 0;
            auto *c = lock<defobj_column>(rc, s);
            const bool is_column = c->h.kind == DEFK_COLUMN;
            const uint32_t group = c->group_id;
            const bool selected = (c->flags & 0x20) != 0;
            defmem_unlock(rc, s);
            if (!is_column)
                return 0;
            dflt_node *a = nullptr, *d = nullptr;
            cell_of(node, s, a, d);
            // Two cells of the same matrix share a group, so the group alone does not say whether
            // the source lies elsewhere. A source in the same column but another row may be used
            // or walked through; one in the same row, or in another column, ends the walk.
            if (group == current && !(a == cur_a && d != cur_d))
                return 0;
            defhandle *g = defobj_find_by_id(rc, module, group);
            bool group_selected = false;
            if (g) {
                auto *gr = lock<defobj_group>(rc, g);
                group_selected = gr->h.kind == DEFK_GROUP && (gr->dflt_dir & 0x8000);
                defmem_unlock(rc, g);
            }
            if (group_selected && selected)
                return source;
            if (!is_summary(rc, s))
                return 0;
            // The next source is compared with the column just passed and not with the summary the
            // walk began with, so group and cell move along together.
            current = group;
            cur_a = a;
            cur_d = d;
            source = stored_int(rc, s, "SOURCE_ID");
        }
        return 0;
    }

    // The column a summary goes under: the first selected column of a selected group met
    // along its chain of sources outside its own group; 0 when there is none.
    uint32_t dflt_summary_source(dflt_node *node, defhandle *column)
    {
        uint32_t current = node->group_id;
        uint32_t source = stored_int(rc, column, "SOURCE_ID");
        // Take a report total over a department total that itself sums SAL in the employee group.
        // If the department total is selected it is returned; if not, the walk goes on to SAL. The
        // limit of 256 steps ends a circle of sources.
        for (size_t steps = 0; source && steps < 256; ++steps) {
            defhandle *s = defobj_find_by_id(rc, module, source);
            if (!s)
                return 0;
            auto *c = lock<defobj_column>(rc, s);
            const bool is_column = c->h.kind == DEFK_COLUMN;
            const uint32_t group = c->group_id;
            const bool selected = (c->flags & 0x20) != 0;
            defmem_unlock(rc, s);
            // A source in the same group as the column before it would stand in the same row, so
            // there is no column to go under and the summary keeps its label instead.
            if (!is_column || group == current)
                return 0;
            defhandle *g = defobj_find_by_id(rc, module, group);
            bool group_selected = false;
            if (g) {
                auto *gr = lock<defobj_group>(rc, g);
                group_selected = gr->h.kind == DEFK_GROUP && (gr->dflt_dir & 0x8000);
                defmem_unlock(rc, g);
            }
            if (group_selected && selected)
                return source;
            if (!is_summary(rc, s))
                return 0;
            current = group;
            source = stored_int(rc, s, "SOURCE_ID");
        }
        return 0;
    }
    void tie_summaries()
    {
        // Has to wait until the records of the whole tree exist: a parent's records are made
        // before its children's, and a summary's source usually lies in a child.
        for (dflt_column_record *r : records) {
            if (!r->source_id)
                continue;
            for (dflt_column_record *s : records)
                if (s != r && item_id(rc, s->column) == r->source_id)
                    r->link = s;
        }
    }
    dflt_column_record *ultimate(dflt_column_record *r)
    {
        // Follows the links to the innermost source, at most as many steps as there are records,
        // so a circle ends. A record without a link returns itself, which callers read as "no
        // source".
        for (size_t steps = 0; r->link && steps < records.size(); ++steps)
            r = r->link;
        return r;
    }
    static void subtree_groups(dflt_node *n, std::vector<uint32_t> &ids)
    {
        ids.push_back(n->group_id);
        for (dflt_node *c : n->children)
            subtree_groups(c, ids);
    }
    // The parent's summaries whose ultimate source lies in this node's group or below it.
    std::vector<dflt_column_record *> summaries_of(dflt_node *node)
    {
        std::vector<dflt_column_record *> out;
        if (!node->parent)
            return out;
        std::vector<uint32_t> ids;
        subtree_groups(node, ids);
        // The ultimate source decides, not the direct one, so a total of totals is still placed at
        // the child that holds the underlying column. A matrix makes use of this by swapping its
        // unlabelled list while its chains are laid out.
        for (dflt_column_record *r : node->parent->unlabelled) {
            dflt_column_record *u = ultimate(r);
            if (u == r)
                continue;
            const uint32_t group = lock<defobj_column>(rc, u->column)->group_id;
            defmem_unlock(rc, u->column);
            if (std::find(ids.begin(), ids.end(), group) != ids.end())
                out.push_back(r);
        }
        return out;
    }

    std::vector<defhandle *> report_columns()
    {
        std::vector<defhandle *> out;
        auto *m = lock<defobj_module>(rc, module);
        defhandle *dm = m->data_model;
        defmem_unlock(rc, module);
        // The report's own columns count only when bit 0x8000 of the data model's DFLT_TYPE is
        // set. Otherwise the report level stays empty and no footer is made.
        if (!dm || !(stored_int(rc, dm, "DFLT_TYPE") & 0x8000))
            return out;
        ca_list *list = lock<defobj_data_model>(rc, dm)->lists[3];
        defmem_unlock(rc, dm);
        for (int32_t i = 0; list && i < calpnitems(rc->ca, list); ++i) {
            auto *h = reinterpret_cast<defhandle *>(calpitem(rc->ca, list, i));
            auto *c = lock<defobj_column>(rc, h);
            const bool take = c->h.kind == DEFK_COLUMN && (c->source == 1 || c->source == 4) && (c->flags & 0x20);
            defmem_unlock(rc, h);
            if (take)
                out.push_back(h);
        }
        return out;
    }

    // ---- Checks ----------------------------------------------------------------------

    void column_check(dflt_node *node)
    {
        // The report level may be empty, and a matrix keeps its columns in its chains and cells,
        // so neither is held to the rule that a group must show something.
        if (node->kind == 3 || node->kind == 1)
            return;
        if (node->labelled.empty() && node->unlabelled.empty()) {
            fail_check(1103, node->group);
            return;
        }
        for (dflt_column_record *r : node->labelled) {
            if (!is_summary(rc, r->column))
                continue;
            // Applies to summaries that found no source to stand under, as those with one are not
            // in the labelled list.
            if (stored_int(rc, r->column, "RESET_ID") == 2 || stored_int(rc, r->column, "COMPUTE_ID") == 2)
                fail_check(1104, r->column);
        }
    }
    void fail_check(int32_t number, defhandle *named)
    {
        // A later finding replaces an earlier one, so after a full walk the message names the last
        // group or column at fault. The number stops the run before anything is placed, and the
        // objects already made are removed by dflt_finish.
        message = number;
        message_name = defmem_text(rc, lock<defobj_header>(rc, named)->name);
        defmem_unlock(rc, named);
    }
    // Visits the node, the nodes below it and the nodes after it among its parent's children:
    // the callback before both (order 0), between them (1) or after both (2). The matrix walk
    // first takes a cross product's down and across chains.
    static void dflt_plan_walk(dflt_node *node, int order, const std::function<void(dflt_node *)> &visit)
    {
        walk_from(node, order, visit, false);
    }
    static void dflt_plan_walk_matrix(dflt_node *node, int order, const std::function<void(dflt_node *)> &visit)
    {
        walk_from(node, order, visit, true);
    }
    static void walk_from(dflt_node *node, int order, const std::function<void(dflt_node *)> &visit, bool matrix)
    {
        // The front node of a matrix chain has the matrix as parent but is not among its children,
        // so it is not found there and is walked as a list of one.
        if (node->parent) {
            const std::vector<dflt_node *> &siblings = node->parent->children;
            const auto at = std::find(siblings.begin(), siblings.end(), node);
            if (at != siblings.end())
                return walk_list(siblings, static_cast<size_t>(at - siblings.begin()), order, visit, matrix);
        }
        const std::vector<dflt_node *> alone{node};
        walk_list(alone, 0, order, visit, matrix);
    }
    static void walk_list(const std::vector<dflt_node *> &list, size_t i, int order,
                          const std::function<void(dflt_node *)> &visit, bool matrix)
    {
        if (i >= list.size())
            return;
        dflt_node *node = list[i];
        if (matrix && node->kind == 1)
            for (auto *chain : {&node->down, &node->across})
                if (!chain->empty())
                    walk_from(chain->front(), order, visit, matrix);
        if (order == 0)
            visit(node);
        // The siblings are reached by recursion and not by a loop, which shapes the orders. For A
        // with child A1 followed by B, order 0 visits A, A1, B; order 1 visits A1, A, B; order 2
        // visits A1, B, A.
        walk_list(node->children, 0, order, visit, matrix);
        if (order == 1)
            visit(node);
        walk_list(list, i + 1, order, visit, matrix);
        if (order == 2)
            visit(node);
    }
    // The node and the nodes below it, before-order.
    static void walk_subtree(dflt_node *node, const std::function<void(dflt_node *)> &visit)
    {
        // Unlike dflt_plan_walk this leaves the node's siblings alone, so the callers can measure
        // or check one branch by itself.
        visit(node);
        walk_list(node->children, 0, 0, visit, false);
    }

    int32_t tabular_check()
    {
        uint16_t allowed = 0;
        if (!root.children.empty()) {
            const uint16_t d = root.children.front()->direction;
            // The first top group fixes the direction for the whole tree. 1025 is 0x401 and allows
            // the bits 0x001 and 0x400; a child with 0x004 then keeps that bit after the mask and
            // raises 1101. 260 is 0x104 and does the same for the across bits.
            allowed = (d & 0x001) ? 1025 : (d & 0x004) ? 260 : 0;
        }
        dflt_plan_walk(&root, 0, [&](dflt_node *n) {
            if (n->kind == 0 && stored_int(rc, n->group, "CROSS_PROD") != 1 && (n->direction & 0xfff & ~allowed))
                fail_check(1101, n->group);
        });
        dflt_plan_walk(&root, 0, [&](dflt_node *n) { column_check(n); });
        return message;
    }
    int32_t single_level_check()
    {
        // Without groups the message carries no name, and dflt_generate then sets no argument for
        // it. A nested group raises the same number with the name of the group at the top.
        if (root.children.empty()) {
            message = 1100;
            return message;
        }
        for (dflt_node *top : root.children) {
            if (!top->children.empty())
                fail_check(1100, top->group);
            else
                column_check(top);
            if (message)
                break;
        }
        return message;
    }

    // ---- Form rows and report footer ----------------------------------------------------

    bool is_expandable(defhandle *column)
    {
        if (suppress_expansion)
            return false;
        auto *c = lock<defobj_column>(rc, column);
        const uint8_t type = c->data_type;
        const uint16_t flags = c->flags;
        const uint32_t width = c->width;
        defmem_unlock(rc, column);
        if (((flags & 0x40) || type == 4 || type == 5 || type == 6) && stored_int(rc, column, "FILE_TYPE") == 1)
            return true;
        // Text is expandable when its default width is smaller than the column's: a width of 40
        // with DFLT_WID 200000, which is 20 cells, compares 200000 with 400000 and gives true. The
        // product is taken in 64 bits so that a wide column does not overflow it.
        return type != 1 && type != 2 && type != 4 && type != 5 && type != 6 &&
               static_cast<int64_t>(stored_int(rc, column, "DFLT_WID")) < static_cast<int64_t>(width) * 10000;
    }
    void check_expansion(dflt_column_record *r)
    {
        if (!is_expandable(r->column))
            return;
        // The field gets the flag at once, its frames get it through elasticity when the section
        // ends, and expandable tells the caller to put a frame around the row.
        add_flags(rc, r->field, 0x4);
        elasticity |= 0x4;
        expandable = true;
    }
    void expansion_frame(dflt_node *node)
    {
        defhandle *f = dflt_new_group_frame(node, "_EXP");
        if (!f)
            return;
        if (unit_mode != 1) {
            lock<defobj_header>(rc, f)->display_tag = text_tag;
            defmem_unlock(rc, f);
        }
        add_flags(rc, f, 0x10000404);
        // Encloses the current row, so it must run while cy is still the top of that row, before
        // the wrap moves it. With cy 100, gap 10 and bottom 130 the frame runs from 95 to 135. Its
        // left edge and width follow in place_expansions, when the right edge of the section is
        // known.
        const int32_t y = node->cy - gap_y / 2;
        place(rc, f, 0, y);
        resize(rc, f, 0, gap_y / 2 + node->bottom - y);
        node->expansions.push_back(f);
    }
    void place_expansions(dflt_node *node, int32_t left)
    {
        // Half the pen's width, rounded up, is left free on both sides so that the row frames
        // stand clear of the edge of the frame around them.
        const int32_t d = (line_width + 1) / 2;
        for (defhandle *f : node->expansions) {
            const box b = geometry(rc, f);
            place(rc, f, left + d, b.y);
            resize(rc, f, node->right - (left + d) - d, b.ht);
        }
    }

    void dflt_place_form_field(dflt_node *node, dflt_column_record *r)
    {
        const int32_t fw = field_width(r->column), fh = field_height(r->column);
        resize(rc, r->field, fw, fh);
        int32_t lw = 0;
        if (r->label) {
            lw = dflt_text_extent(label_text(r->column)).width;
            resize(rc, r->label, lw, label_height());
        }
        // Label and field stay together, one cell apart: a label of 6 and a field of 10 in cells
        // of 1 need 17 and wrap as a pair.
        const int32_t need = r->label ? cell_w + lw + fw : fw;
        // A pair that does not fit even in an empty row would wrap without end of use, so it is a
        // failure, while one that only misses the rest of this row moves to the next.
        if (start_x + need > limit_r) {
            set_failure(1, r->column);
            return;
        }
        if (node->cx + need > limit_r) {
            if (expandable)
                expansion_frame(node);
            node->cy = node->bottom + gap_y;
            node->cx = start_x;
            row_wrapped = true;
        }
        if (r->label) {
            place(rc, r->label, node->cx, node->cy);
            node->cx += cell_w + lw;
        }
        place(rc, r->field, node->cx, node->cy);
        check_expansion(r);
        node->cx += fw + spacing_x;
        // The cursor already includes the space before the next column, which does not belong to
        // the extent.
        node->right = std::max(node->right, node->cx - spacing_x);
        node->bottom = std::max(node->bottom, node->cy + fh);
        if (node->cy + fh > limit_b)
            set_failure(1, r->column);
    }

    void dflt_for_each_labelled_column(dflt_node *node, const std::function<void(dflt_column_record *)> &place_one)
    {
        // Cleared here and not after use, because the caller still needs it for the last row. Once
        // a column of the list is expandable, its row and the rows after it in the list are
        // framed.
        expandable = false;
        for (dflt_column_record *r : node->labelled) {
            if (failure || failed(rc))
                return;
            place_one(r);
        }
    }

    void dflt_report_footer(int32_t x, int32_t y, int32_t right_limit, int32_t bottom_limit)
    {
        if (root.labelled.empty())
            return;
        // Made directly and not through dflt_new_footer_frame, which would also set flag 0x800. It
        // is named after the report, so "SALES" gives "M_SALES_FTR".
        defhandle *f = dflt_new_group_frame(&root, "_FTR");
        if (!f)
            return;
        add_flags(rc, f, 0x10000000);
        place(rc, f, x, y);
        // The root is used as an ordinary form node from here on: its cursor and extent are
        // replaced by those of the footer, so whatever the caller needs of the old extent must be
        // read before.
        root.cx = start_x = x + gap_x;
        root.cy = start_y = y + gap_y;
        root.right = root.cx;
        root.bottom = root.cy;
        limit_r = right_limit;
        limit_b = bottom_limit;
        dflt_for_each_labelled_column(&root, [&](dflt_column_record *r) { dflt_place_form_field(&root, r); });
        if (expandable && !failure)
            expansion_frame(&root);
        resize(rc, f, root.right + gap_x - x, root.bottom + gap_y - y);
        place_expansions(&root, x);
        root.footers.push_back(f);
        if (style == DFLT_FORM || style == DFLT_FORM_LETTER)
            add_flags(rc, f, 0x10000);
    }

    // ---- Tabular ------------------------------------------------------------------------

    void dflt_place_down_label(dflt_node *node, dflt_column_record *r)
    {
        // Set again by the field pass, which wraps at the same places; summaries read the row
        // after both passes are done.
        r->row = node->rows;
        const int32_t w = slot_width(r);
        if (start_x + w > limit_r) {
            set_failure(1, r->column);
            return;
        }
        if (node->cx + w > limit_r) {
            ++node->rows;
            ++r->row;
            node->cy = node->bottom + gap_y;
            node->cx = start_x;
            row_wrapped = true;
        }
        int32_t slot_bottom = node->cy;
        if (r->label) {
            const std::string text = label_text(r->column);
            // As wide as the slot even when the text is shorter, so the underline below covers the
            // field as well as the label.
            const int32_t lw = std::max(field_width(r->column), dflt_text_extent(text).width);
            const int32_t lh = label_height() + (unit_mode != 0 ? summary_gap() : 0);
            auto *c = lock<defobj_column>(rc, r->column);
            const bool number = c->data_type == 1;
            defmem_unlock(rc, r->column);
            const int32_t x = number ? node->cx + w - lw : node->cx;
            if (number) {
                lock<defobj_boilerplate>(rc, r->label)->alignment = 36;
                defmem_unlock(rc, r->label);
            }
            place(rc, r->label, x, node->cy);
            resize(rc, r->label, lw, lh);
            if (unit_mode != 0) {
                // A label made by the plan has the text as its first segment. That segment gets a
                // line break and a second one of dashes follows: "Salary" over a field of 10
                // becomes "Salary" with ten dashes on the next line.
                ca_list *segments = lock<defobj_boilerplate>(rc, r->label)->segments;
                defmem_unlock(rc, r->label);
                auto *first = reinterpret_cast<defhandle *>(calpitem(rc->ca, segments, 0));
                auto *t = lock<defobj_text>(rc, first);
                const std::string joined = defmem_text(rc, t->text) + "\n";
                defmem_free_clear(rc, &t->text);
                t->text = defmem_strdup(rc, joined.c_str());
                defmem_unlock(rc, first);
                dflt_new_text_segment(r->label, std::string(static_cast<size_t>(lw / cell_w), '-'));
                slot_bottom = node->cy + lh;
            } else {
                int32_t y;
                if (qa_lw()) {
                    y = node->cy + lh + cell_h / 4;
                    r->second = dflt_new_graphic_boilerplate(r->column, x, y, lw, line_width, true);
                } else {
                    y = node->cy + lh + group_gap_y + summary_gap() / 2 - line_width / 2;
                    r->second = dflt_new_graphic_boilerplate(r->column, x, y, lw, 0, true);
                }
                // At least one unit is kept below the label even when the pen has no width, so the
                // fields do not start on the line itself.
                slot_bottom = node->cy + lh + group_gap_y + std::max(summary_gap(), 1);
            }
        }
        node->cx += w + spacing_x;
        node->right = std::max(node->right, node->cx - spacing_x);
        node->bottom = std::max(node->bottom, slot_bottom);
        if (slot_bottom > limit_b)
            set_failure(1, r->column);
    }

    void dflt_place_down_field(dflt_node *node, dflt_column_record *r)
    {
        // Has to be the same width and the same wrap test as in dflt_place_down_label; otherwise
        // the fields would wrap at other columns than their labels.
        const int32_t w = slot_width(r);
        const int32_t fw = field_width(r->column), fh = field_height(r->column);
        resize(rc, r->field, fw, fh);
        if (start_x + w > limit_r) {
            set_failure(1, r->column);
            return;
        }
        if (node->cx + w > limit_r) {
            // The finished row is framed first, because the next lines move the cursor that the
            // frame is measured from.
            if (expandable)
                expansion_frame(node);
            ++node->rows;
            node->cy = node->bottom + gap_y;
            node->cx = start_x;
            row_wrapped = true;
        }
        r->row = node->rows;
        auto *c = lock<defobj_column>(rc, r->column);
        const bool number = c->data_type == 1;
        defmem_unlock(rc, r->column);
        if (number)
            set_stored(rc, r->field, "ALIGNMENT", 36);
        // A number is moved to the right edge of its slot: a field of 8 in a slot of 12 starts 4
        // further right. The alignment of its text is set to match that of its label.
        const int32_t x = number ? node->cx + w - fw : node->cx;
        // Outer fields are lowered to the line of the innermost ones, whose frames start further
        // down. With two levels the depths are 2 and 4, so the outer fields move down by two group
        // gaps, one for the inner group frame and one for its repeating frame.
        const int32_t y = (max_depth - node->depth) * group_gap_y + node->cy;
        place(rc, r->field, x, y);
        check_expansion(r);
        node->cx += w + spacing_x;
        node->right = std::max(node->right, node->cx - spacing_x);
        node->bottom = std::max(node->bottom, y + fh);
        if (y + fh > limit_b)
            set_failure(1, r->column);
    }

    // Across: labels one below the other at the left, each field in line with its label.
    void place_across_label(dflt_node *node, dflt_column_record *r)
    {
        r->row = 0;
        // Labels and fields step down by the same slot height, so a field stays in line with its
        // label. There is no wrapping in this direction: a column past the limit is a failure.
        const int32_t h = slot_height(r);
        if (r->label) {
            const int32_t lw = dflt_text_extent(label_text(r->column)).width, lh = label_height();
            place(rc, r->label, node->cx, node->cy);
            resize(rc, r->label, lw, lh);
            node->right = std::max(node->right, node->cx + lw);
            if (node->cx + lw > limit_r)
                set_failure(1, r->column);
        }
        node->bottom = std::max(node->bottom, node->cy + h);
        if (node->cy + h > limit_b)
            set_failure(1, r->column);
        node->cy += h + spacing_y;
    }

    void place_across_field(dflt_node *node, dflt_column_record *r)
    {
        r->row = 0;
        const int32_t h = slot_height(r);
        const int32_t fw = field_width(r->column), fh = field_height(r->column);
        resize(rc, r->field, fw, fh);
        if (is_number(rc, r->column))
            set_stored(rc, r->field, "ALIGNMENT", 36);
        // The same levelling as in the down layout but sideways: outer fields move right by a
        // group gap for each level of depth they lack.
        const int32_t x = (max_depth - node->depth) * group_gap_x + node->cx;
        place(rc, r->field, x, node->cy);
        node->right = std::max(node->right, x + fw);
        node->bottom = std::max(node->bottom, node->cy + h);
        if (x + fw > limit_r || node->cy + h > limit_b)
            set_failure(1, r->column);
        node->cy += h + spacing_y;
    }

    // ---- Group summaries ------------------------------------------------------------------

    defhandle *dflt_new_underline(defhandle *column, int32_t x, int32_t y, int32_t width)
    {
        if (unit_mode == 0)
            return dflt_new_graphic_boilerplate(column, x, y, width, 0, false);
        // In character cells the line is a row of dashes, one for each cell of the width, and none
        // when the width is less than a cell.
        const std::string dashes(static_cast<size_t>(std::max(width / cell_w, 0)), '-');
        defhandle *b = dflt_new_text_boilerplate(column, &dashes);
        if (b) {
            place(rc, b, x, y);
            resize(rc, b, width, cell_h);
        }
        return b;
    }

    defhandle *dflt_new_summary_label(const std::string &text, int32_t x, int32_t y, int32_t width, int32_t height)
    {
        defhandle *b = dflt_new_text_boilerplate(nullptr, &text);
        if (!b)
            return nullptr;
        // The boilerplate is first created under the general name "B_tbp". That entry is taken out
        // of the name list and replaced by "B_" and the text.
        dflt_set_object_name(b, true, false, text.c_str(), "B_");
        place(rc, b, x, y);
        resize(rc, b, width, height);
        return b;
    }

    static bool is_number(run_context *rc, defhandle *column)
    {
        const bool n = lock<defobj_column>(rc, column)->data_type == 1;
        defmem_unlock(rc, column);
        return n;
    }

    // The parent's summaries over the node, in a footer frame below a down node or beside an
    // across node: sorted into the buckets of their function (list order kept in each), the
    // buckets placed one after another from a start point carried over between them.
    void dflt_place_summaries(dflt_node *node, int32_t edge, bool below)
    {
        std::vector<dflt_column_record *> summaries = summaries_of(node);
        if (summaries.empty())
            return;
        // Made only when there is a summary to hold, so a node without any keeps its extent.
        defhandle *footer = dflt_new_footer_frame(node);
        if (!footer)
            return;
        const int32_t X = below ? edge : node->right + group_gap_x, Y = below ? node->bottom + group_gap_y : edge;
        place(rc, footer, X, Y);
        summary_walk w{X + gap_x, Y + gap_y, X + gap_x, Y + gap_y};
        for (uint32_t op = 0; op <= 12; ++op) {
            std::vector<dflt_column_record *> bucket;
            for (dflt_column_record *r : summaries)
                if (stored_int(rc, r->column, "OPERATOR") == op && r->link)
                    bucket.push_back(r);
            if (bucket.empty())
                continue;
            // The stack counts the summaries of one bucket at one source. It starts afresh for
            // each bucket, whose own start point already lies past the bucket before it.
            for (dflt_column_record *r : bucket)
                r->link->stack = 0;
            if (below)
                bucket_below(node, op, bucket, w);
            else
                bucket_beside(node, bucket, w);
        }
        // The node's extent grows by the footer, and the caller sizes the group frame afterwards,
        // so that frame encloses the repeating frame and the footer below or beside it.
        if (below) {
            w.end_y += gap_y;
            resize(rc, footer, node->right - edge, w.end_y - Y);
            node->bottom = std::max(node->bottom, w.end_y);
        } else {
            w.end_x += gap_x;
            resize(rc, footer, w.end_x - X, node->bottom - Y);
            node->right = std::max(node->right, w.end_x);
        }
    }
    struct summary_walk {
        int32_t start_x, start_y, end_x, end_y;
    };
    // One bucket under the sources, row by row of the sources' rows, the first row labelled.
    void bucket_below(dflt_node *node, uint32_t op, const std::vector<dflt_column_record *> &bucket, summary_walk &w)
    {
        // The room left above the bucket holds the underline between the source's values and the
        // summary.
        w.start_y += summary_gap() + group_gap_y;
        int32_t last_row = 0;
        for (dflt_column_record *r : bucket)
            last_row = std::max(last_row, r->link->row);
        for (int32_t row = 0; row <= last_row; ++row) {
            // The left edge starts at the largest value so that the first summary sets it. A row
            // in which no summary stands is skipped and takes no height.
            summary_row placed{w.start_y, INT32_MAX, w.start_y, 0, nullptr};
            for (dflt_column_record *r : bucket)
                if (r->link->row == row)
                    dflt_place_summary_below(node, r, placed);
            if (!placed.count)
                continue;
            // A row with one summary may use that column's own label; with several the label names
            // the function they share.
            if (row == 0)
                row_label(node, op, placed.count == 1 ? placed.single : nullptr, w.start_x, placed.top, placed.leftmost,
                          placed.bottom - placed.top);
            w.start_y = w.end_y = placed.bottom + group_gap_y;
        }
    }
    struct summary_row {
        int32_t top, leftmost, bottom, count;
        dflt_column_record *single;
    };
    // A summary under its source in the row: a number under a number ends where the source
    // ends, under anything else where the source's slot ends; the first under a source is
    // underlined.
    void dflt_place_summary_below(dflt_node *node, dflt_column_record *r, summary_row &row)
    {
        ++row.count;
        row.single = r;
        const int32_t fw = field_width(r->column), fh = field_height(r->column);
        resize(rc, r->field, fw, fh);
        // The source must have its place already. It does, because a node's children are laid out,
        // with their footers, before the summaries over the node are placed, so even a total of a
        // total finds its source.
        const box src = geometry(rc, r->link->field);
        int32_t x = src.x;
        if (is_number(rc, r->column)) {
            set_stored(rc, r->field, "ALIGNMENT", 36);
            // Under a number from x 100 and 80 wide, a summary 60 wide starts at 120, so both end
            // at 180 and their digits line up.
            x = (is_number(rc, r->link->column) ? src.x + src.wd : src.x + slot_width(r->link)) - fw;
        }
        const int32_t y = row.top + r->link->stack;
        place(rc, r->field, x, y);
        // A second summary under the same source in the same bucket goes below the first and needs
        // no line of its own.
        if (r->link->stack == 0) {
            if (defhandle *line = dflt_new_underline(r->column, x, row.top - group_gap_y - (summary_gap() + 1) / 2, fw))
                node->extra.push_back(line);
        }
        r->link->stack += fh + (unit_mode == 0 ? line_width : 0);
        row.leftmost = std::min(row.leftmost, x);
        row.bottom = std::max(row.bottom, y + fh);
        node->right = std::max(node->right, x + fw);
    }
    // One bucket beside the sources, each at its source's line, the bucket's summaries of one
    // source side by side; no underlines and no labels.
    void bucket_beside(dflt_node *node, const std::vector<dflt_column_record *> &bucket, summary_walk &w)
    {
        int32_t rightmost = w.start_x;
        for (dflt_column_record *r : bucket) {
            const int32_t fw = field_width(r->column), fh = field_height(r->column);
            resize(rc, r->field, fw, fh);
            if (is_number(rc, r->column))
                set_stored(rc, r->field, "ALIGNMENT", 36);
            const int32_t x = w.start_x + r->link->stack;
            // The line is that of the source field, while x depends on how many summaries of that
            // source are already in the bucket. The next bucket starts right of the widest one.
            const int32_t y = geometry(rc, r->link->field).y;
            place(rc, r->field, x, y);
            r->link->stack += spacing_x + fw;
            rightmost = std::max(rightmost, x + fw);
            node->bottom = std::max(node->bottom, y + fh);
        }
        w.start_x = w.end_x = rightmost + group_gap_x;
    }

    void row_label(dflt_node *node, uint32_t op, dflt_column_record *single, int32_t x, int32_t top, int32_t leftmost,
                   int32_t row_height)
    {
        std::string text = single ? label_text(single->column) : "";
        if (text.empty()) {
            const char *m = msg_text(rc, static_cast<int32_t>(10500 + op));
            text = m ? m : "";
        }
        if (text.empty())
            return;
        const int32_t lw = dflt_text_extent(text).width, lh = label_height();
        defhandle *label = nullptr;
        // Without the line-width flag a label that is too long is cut: from x 0 with the first
        // value at 20 and cells of 1, a label of 25 is made 19 wide. With the flag it is left out,
        // as it also is when the row is lower than a label.
        if (!qa_lw()) {
            if (row_height >= lh && leftmost - x > cell_w)
                label = dflt_new_summary_label(text, x, top, std::min(lw, leftmost - cell_w - x), lh);
        } else if (cell_w + lw <= leftmost - x && row_height >= lh) {
            label = dflt_new_summary_label(text, x, top, lw, lh);
        }
        if (label)
            node->extra.push_back(label);
    }

    void frame_elasticity(dflt_node *node)
    {
        add_flags(rc, node->repeating_frame, elasticity);
        add_flags(rc, node->group_frame, elasticity);
        // The group frame takes further bits from the direction of the repeating frame inside it,
        // 0xc for the bits 0x101 and 0x3 for 0x404. A cross product has no repeating frame and
        // gets only those of its columns.
        if (node->repeating_frame && node->group_frame) {
            const uint16_t d = lock<defobj_frame>(rc, node->repeating_frame)->direction;
            defmem_unlock(rc, node->repeating_frame);
            if (d & 0x101)
                add_flags(rc, node->group_frame, 0xc);
            if (d & 0x404)
                add_flags(rc, node->group_frame, 0x3);
        }
    }

    // Places the header or repeating frame at (a, b) and starts its rows inside R × B.
    void begin_section(dflt_node *node, bool header, int32_t a, int32_t b, int32_t R, int32_t B)
    {
        defhandle *frame = header ? node->header_frame : node->repeating_frame;
        if (frame) {
            add_flags(rc, frame, header ? 0x400 : 0x10000000);
            place(rc, frame, a, b);
        }
        // The cursor starts inside the frame's gap even when the frame itself is missing, so a
        // dropped header does not move the fields of its group against those of others.
        start_x = node->cx = a + gap_x;
        start_y = node->cy = b + gap_y;
        limit_r = R - gap_x;
        limit_b = B - gap_y;
        // The extent starts at the frame's corner, so a section without columns still ends with a
        // frame as large as its gaps.
        node->right = a;
        node->bottom = b;
        node->rows = 0;
        suppress_expansion = false;
        elasticity = 0;
    }

    // Closes a section's rows with the frame's margins; false when placing them failed.
    bool end_section(dflt_node *node)
    {
        // After a failure the extent is left unfinished and the frames unsized; the callers return
        // at once, and the objects are removed with the run.
        if (failure || failed(rc))
            return false;
        node->right += gap_x;
        node->bottom += gap_y;
        frame_elasticity(node);
        return true;
    }

    void dflt_tabular_down(dflt_node *node, bool header)
    {
        int32_t a = node->x0;
        // The header pass begins at the top of the node, the fields pass at the bottom reached so
        // far. For a top node that is the end of the headers of its whole subtree; a child has its
        // bottom reset to its own top by the parent.
        int32_t b = header ? node->y0 : node->bottom;
        int32_t R = node->right_limit, B = node->bottom_limit;
        const int32_t own_r = R, own_b = B;
        if (node->group_frame) {
            add_flags(rc, node->group_frame, 0x10000000);
            place(rc, node->group_frame, node->x0, node->y0);
            // The gap inside the group frame is added only when nothing stands above. In the
            // fields pass of a top node the bottom already lies below the header and includes its
            // gap.
            if (node->y0 >= node->bottom)
                b += group_gap_y;
            // The copies shrink by the gap the group frame needs on the far side, while the limits
            // given by the parent stay in own_r and own_b for the test at the end.
            R -= group_gap_x;
            B -= group_gap_y;
            a += group_gap_x;
        }
        begin_section(node, header, a, b, R, B);
        dflt_for_each_labelled_column(node, [&](dflt_column_record *r) {
            if (header)
                dflt_place_down_label(node, r);
            else
                dflt_place_down_field(node, r);
        });
        if (!end_section(node))
            return;
        if (header && node->header_frame) {
            const box h = geometry(rc, node->header_frame);
            resize(rc, node->header_frame, node->right - h.x, node->bottom - h.y);
            node->bottom += group_gap_y;
        }
        for (dflt_node *child : node->children) {
            // The frames of parent and child each add a gap inside their edge, so two of these are
            // taken off the wanted space between columns. The result is kept at a group gap or
            // more, so that the frames do not touch.
            child->x0 = node->right + std::max(group_gap_x, spacing_x - 2 * gap_x);
            child->y0 = header ? node->y0 : b + group_gap_y;
            if (!header)
                child->bottom = child->y0;
            child->right_limit = R;
            child->bottom_limit = B;
            dflt_tabular_down(child, header);
            if (failure || failed(rc))
                return;
            // A child with neither frame takes no place and leaves the parent's extent as it is.
            if (child->group_frame || child->repeating_frame) {
                node->right = std::max(node->right, child->right + group_gap_x);
                node->bottom = std::max(node->bottom, header ? child->bottom : child->bottom + group_gap_y);
            }
            // The low four bits of the child's outer frame are passed to the frames around it,
            // level by level, so what a nested field asks for reaches the outermost frame.
            const uint32_t low = flags_of(rc, child->group_frame ? child->group_frame : child->repeating_frame) & 0xf;
            add_flags(rc, node->repeating_frame, low);
            add_flags(rc, node->group_frame, low);
        }
        // Fields with nested groups beside them trade flag 0x10000000 for 0x20000400; those of the
        // innermost group keep the flags they were made with.
        if (!node->children.empty())
            for (dflt_column_record *r : node->labelled) {
                clear_flags(rc, r->field, 0x10000000);
                add_flags(rc, r->field, 0x20000400);
            }
        if (!header) {
            // The repeating frame is closed before the summaries are placed and the group frame
            // after, so the footer lies outside the repetition but inside the group.
            if (node->repeating_frame) {
                const box f = geometry(rc, node->repeating_frame);
                resize(rc, node->repeating_frame, node->right - f.x, node->bottom - f.y);
            }
            place_expansions(node, a);
            dflt_place_summaries(node, a, true);
            if (node->group_frame) {
                node->right += group_gap_x;
                node->bottom += group_gap_y;
                const box g = geometry(rc, node->group_frame);
                resize(rc, node->group_frame, node->right - g.x, node->bottom - g.y);
            }
        } else if (node->group_frame) {
            node->right += group_gap_x;
        }
        if (node->right > own_r || node->bottom > own_b)
            set_failure(2, node->group);
    }

    // The mirror image of the down layout: labels down the left, the repeating frame with the
    // fields to their right, nested groups below.
    void dflt_tabular_across(dflt_node *node, bool header)
    {
        // In the fields pass the right edge left by the labels of the subtree is where the
        // repeating frame starts, just as the bottom is in the down layout.
        int32_t a = header ? node->x0 : node->right;
        int32_t b = node->y0;
        int32_t R = node->right_limit, B = node->bottom_limit;
        const int32_t own_r = R, own_b = B;
        if (node->group_frame) {
            add_flags(rc, node->group_frame, 0x10000000);
            place(rc, node->group_frame, node->x0, node->y0);
            if (node->x0 >= node->right)
                a += group_gap_x;
            R -= group_gap_x;
            B -= group_gap_y;
            b += group_gap_y;
        }
        begin_section(node, header, a, b, R, B);
        dflt_for_each_labelled_column(node, [&](dflt_column_record *r) {
            if (header)
                place_across_label(node, r);
            else
                place_across_field(node, r);
        });
        if (!end_section(node))
            return;
        if (header && node->header_frame) {
            const box h = geometry(rc, node->header_frame);
            resize(rc, node->header_frame, node->right - h.x, node->bottom - h.y);
            node->right += group_gap_x;
        }
        bool first = true;
        for (dflt_node *child : node->children) {
            child->x0 = header ? node->x0 : a + group_gap_x;
            if (!header)
                child->right = child->x0;
            // The first child needs the gap below the node's own columns. The later ones do not,
            // as each child's gap is already added to the node's bottom when the child is done.
            child->y0 = node->bottom + (first ? group_gap_y : 0);
            first = false;
            child->right_limit = R;
            child->bottom_limit = B;
            dflt_tabular_across(child, header);
            if (failure || failed(rc))
                return;
            if (child->group_frame || child->repeating_frame) {
                node->bottom = std::max(node->bottom, child->bottom + group_gap_y);
                node->right = std::max(node->right, header ? child->right : child->right + group_gap_x);
            }
            const uint32_t low = flags_of(rc, child->group_frame ? child->group_frame : child->repeating_frame) & 0xf;
            add_flags(rc, node->repeating_frame, low);
            add_flags(rc, node->group_frame, low);
        }
        if (!node->children.empty())
            for (dflt_column_record *r : node->labelled) {
                clear_flags(rc, r->field, 0x10000000);
                add_flags(rc, r->field, 0x20000400);
            }
        if (!header) {
            if (node->repeating_frame) {
                const box f = geometry(rc, node->repeating_frame);
                resize(rc, node->repeating_frame, node->right - f.x, node->bottom - f.y);
            }
            dflt_place_summaries(node, b, false);
            if (node->group_frame) {
                node->right += group_gap_x;
                node->bottom += group_gap_y;
                const box g = geometry(rc, node->group_frame);
                resize(rc, node->group_frame, node->right - g.x, node->bottom - g.y);
            }
        } else if (node->group_frame) {
            node->bottom += group_gap_y;
        }
        if (node->right > own_r || node->bottom > own_b)
            set_failure(2, node->group);
    }

    // Both passes of a node by its direction: down from a bottom extent of 0, across from a
    // right extent of 0.
    void lay_out_tabular(dflt_node *node)
    {
        const bool down = node->direction & 0x001;
        // The zero makes the header pass see nothing placed yet, so the gap inside the group frame
        // is added there and not again in the fields pass.
        if (down)
            node->bottom = 0;
        else
            node->right = 0;
        // The headers of the whole subtree come before any field, since the fields of all levels
        // start together after the deepest header.
        for (bool header : {true, false}) {
            if (down)
                dflt_tabular_down(node, header);
            else
                dflt_tabular_across(node, header);
            if (failure || failed(rc))
                return;
        }
    }

    int32_t dflt_layout_tabular()
    {
        // The check runs before anything is placed. A message here gives result 0, and the objects
        // made by the plan are taken out again.
        if (tabular_check())
            return message;
        const int32_t x = area_x + inset_x;
        int32_t y = area_y + inset_y;
        const int32_t R = area_x + area_wd - inset_x, B = area_y + area_ht - inset_y;
        root.right = x;
        root.bottom = y;
        for (dflt_node *top : root.children) {
            max_depth = 0;
            root.depth = 0;
            walk_subtree(top, [&](dflt_node *n) {
                // Two per level, one for the group frame and one for the repeating frame. The walk
                // reaches a parent before its children, so the parent's depth is ready; max_depth
                // belongs to this top group and starts again for the next.
                n->depth = static_cast<int16_t>(n->parent->depth + 2);
                max_depth = std::max(max_depth, n->depth);
            });
            top->x0 = x;
            top->y0 = y;
            top->right_limit = R;
            top->bottom_limit = B;
            lay_out_tabular(top);
            if (failure || failed(rc))
                return 0;
            y = top->bottom + gap_y;
            root.right = std::max(root.right, top->right);
            root.bottom = std::max(root.bottom, top->bottom);
        }
        dflt_report_footer(x, y, R, B);
        return 0;
    }

    // ---- Master/detail -------------------------------------------------------------------

    int32_t master_detail_check()
    {
        dflt_plan_walk(&root, 0, [&](dflt_node *n) {
            if (n->kind != 1) {
                column_check(n);
                return;
            }
            // Once there is a message, further cross products are not examined and cannot replace
            // it.
            if (message)
                return;
            // dflt_layout_matrix_node takes the front and back of both chains without a test, so a
            // cross product with an empty dimension must be stopped here.
            if (n->down.empty() || n->across.empty()) {
                fail_check(1107, n->group);
                return;
            }
            // Groups of the down chain and of the cells may use only bit 0x001, those of the
            // across chain only 0x004.
            auto directions = [&](dflt_node *g, uint16_t allowed) {
                if (g->direction & 0xfff & ~allowed)
                    fail_check(1101, g->group);
            };
            for (dflt_node *d : n->down)
                directions(d, 0x001);
            for (dflt_node *a : n->across)
                directions(a, 0x004);
            for (dflt_node *c : n->children)
                walk_subtree(c, [&](dflt_node *g) { directions(g, 0x001); });
            // The plain walk does not enter the chains, as they are not among the matrix's
            // children, so their columns are checked here.
            for (auto *chain : {&n->down, &n->across})
                for (dflt_node *g : *chain)
                    column_check(g);
        });
        return message;
    }

    // Summaries of the parent over this master's columns, with labels, in form rows in a
    // footer frame below it.
    void dflt_place_report_summaries(dflt_node *node, int32_t a)
    {
        std::vector<dflt_column_record *> summaries = summaries_of(node);
        if (summaries.empty())
            return;
        defhandle *footer = dflt_new_footer_frame(node);
        if (!footer)
            return;
        const int32_t X = a, Y = node->bottom + group_gap_y;
        place(rc, footer, X, Y);
        // These summaries were planned to stand under their sources without a label. In form rows
        // they need one, so it is made now, unless the column has no label text.
        for (dflt_column_record *r : summaries)
            if (!r->label) {
                const std::string label = label_text(r->column);
                if (!label.empty())
                    r->label = dflt_new_text_boilerplate(r->column, &label);
            }
        // The node lends itself to the form placer: its columns and extent are put aside, the
        // summaries take their place, and afterwards the columns return and the extent becomes the
        // larger of both.
        const std::vector<dflt_column_record *> labelled = node->labelled;
        const int32_t right = node->right, bottom = node->bottom;
        node->labelled = summaries;
        start_x = node->cx = a + gap_x;
        start_y = node->cy = Y + gap_y;
        node->right = node->cx;
        node->bottom = node->cy;
        limit_r = node->right_limit - gap_x;
        limit_b = node->bottom_limit - gap_y;
        dflt_for_each_labelled_column(node, [&](dflt_column_record *r) { dflt_place_form_field(node, r); });
        if (expandable && !failure)
            expansion_frame(node);
        const int32_t reached_r = node->right, reached_b = node->bottom;
        node->labelled = labelled;
        resize(rc, footer, std::max(reached_r + gap_x, right) - X, reached_b + gap_y - Y);
        node->right = std::max(right, reached_r + gap_x);
        node->bottom = std::max(bottom, reached_b + gap_y);
    }

    void dflt_master_detail_node(dflt_node *node)
    {
        if (node->kind == 1) {
            suppress_expansion = true;
            dflt_layout_matrix_node(node);
            return;
        }
        // A group without details is laid out as a table. With both depths at 0 its fields are not
        // lowered, as there is no deeper level to line up with.
        if (node->children.empty()) {
            node->depth = 0;
            max_depth = 0;
            lay_out_tabular(node);
            return;
        }
        int32_t a = node->x0, b = node->y0, R = node->right_limit, B = node->bottom_limit;
        if (node->group_frame) {
            add_flags(rc, node->group_frame, 0x10000000);
            place(rc, node->group_frame, node->x0, node->y0);
            R -= group_gap_x;
            B -= group_gap_y;
            a += group_gap_x;
            b += group_gap_y;
        }
        add_flags(rc, node->repeating_frame, 0x10000000);
        place(rc, node->repeating_frame, a, b);
        R -= group_gap_x;
        B -= group_gap_y;
        // The master's own columns are placed as a form, with label and field side by side, inside
        // the repeating frame. That is why its header frame is dropped further down.
        start_x = node->cx = a + gap_x;
        start_y = node->cy = b + gap_y;
        limit_r = R - gap_x;
        limit_b = B - gap_y;
        node->right = a;
        node->bottom = b;
        suppress_expansion = false;
        elasticity = 0;
        dflt_for_each_labelled_column(node, [&](dflt_column_record *r) { dflt_place_form_field(node, r); });
        if (failure || failed(rc))
            return;
        if (expandable)
            expansion_frame(node);
        node->right += gap_x;
        node->bottom += gap_y;
        frame_elasticity(node);
        const int32_t details_y = node->bottom;
        dflt_node *previous = nullptr;
        for (dflt_node *child : node->children) {
            // The first detail is indented by a cell; each later one stands right of the one
            // before. They share one top edge, so details appear side by side below the master's
            // fields.
            child->x0 = previous ? previous->right + spacing_x : a + cell_w + line_width;
            child->y0 = details_y;
            child->right_limit = R;
            child->bottom_limit = B;
            dflt_master_detail_node(child);
            if (failure || failed(rc))
                return;
            add_flags(rc, child->header_frame, 0x20000000);
            node->right = std::max(node->right, child->right + group_gap_x);
            node->bottom = std::max(node->bottom, child->bottom + group_gap_y);
            const uint32_t low = flags_of(rc, child->group_frame ? child->group_frame : child->repeating_frame) & 0xf;
            add_flags(rc, node->repeating_frame, low);
            add_flags(rc, node->group_frame, low);
            previous = child;
        }
        drop(node->header_frame);
        for (dflt_column_record *r : node->labelled)
            for (defhandle *h : {r->field, r->label}) {
                clear_flags(rc, h, 0x10000000);
                add_flags(rc, h, 0x20000400);
            }
        for (defhandle *h : node->expansions) {
            clear_flags(rc, h, 0x10000000);
            add_flags(rc, h, 0x20000400);
        }
        // Sized before the summaries over this group are placed, so their footer comes below the
        // repeating frame, and only the group frame sized afterwards includes it.
        const box f = geometry(rc, node->repeating_frame);
        resize(rc, node->repeating_frame, node->right - f.x, node->bottom - f.y);
        place_expansions(node, a);
        if (node->parent)
            dflt_place_report_summaries(node, a);
        if (failure || failed(rc))
            return;
        if (node->group_frame) {
            node->right += group_gap_x;
            node->bottom += group_gap_y;
            const box g = geometry(rc, node->group_frame);
            resize(rc, node->group_frame, node->right - g.x, node->bottom - g.y);
        }
        if (node->right > node->right_limit || node->bottom > node->bottom_limit)
            set_failure(2, node->group);
    }

    int32_t dflt_layout_master_detail()
    {
        if (master_detail_check())
            return message;
        const int32_t x = area_x + inset_x;
        int32_t y = area_y + inset_y;
        const int32_t R = area_x + area_wd - inset_x, B = area_y + area_ht - inset_y;
        root.right = x;
        root.bottom = y;
        for (dflt_node *top : root.children) {
            top->x0 = x;
            top->y0 = y;
            top->right_limit = R;
            top->bottom_limit = B;
            dflt_master_detail_node(top);
            if (failure || failed(rc))
                return 0;
            y = top->bottom + gap_y;
            root.right = std::max(root.right, top->right);
            root.bottom = std::max(root.bottom, top->bottom);
        }
        dflt_report_footer(x, y, R, B);
        return 0;
    }

    // ---- Matrix ---------------------------------------------------------------------------

    // Moves an object, a line with its points.
    void move_object(defhandle *h, int32_t dx, int32_t dy)
    {
        if (!h || (!dx && !dy))
            return;
        auto *o = lock<defobj_header>(rc, h);
        o->x += dx;
        o->y += dy;
        if (o->kind == DEFK_BOILERPLATE) {
            auto *b = reinterpret_cast<defobj_boilerplate *>(o);
            // The points are absolute pairs of x and y, so they move by the same amount as the
            // object; otherwise the line would stay behind its own box.
            if (b->points && b->num_points) {
                auto *p = static_cast<int32_t *>(defmem_lock(rc, b->points));
                for (uint32_t i = 0; i < b->num_points; ++i) {
                    p[2 * i] += dx;
                    p[2 * i + 1] += dy;
                }
                defmem_unlock(rc, b->points);
            }
        }
        defmem_unlock(rc, h);
    }
    void move_record(dflt_column_record *r, int32_t dx, int32_t dy)
    {
        for (defhandle *h : {r->field, r->label, r->second})
            move_object(h, dx, dy);
    }
    // Moves every object of a chain and the summaries the chain's layout placed.
    void move_chain(const std::vector<dflt_node *> &chain, const std::vector<dflt_column_record *> &summaries, int32_t dx,
                    int32_t dy)
    {
        // The chain's group frames are not moved because the matrix has dropped them before.
        // Origins and extents shift too, as later steps read them to place rows and cells.
        for (dflt_node *n : chain) {
            for (defhandle *h : {n->repeating_frame, n->header_frame})
                move_object(h, dx, dy);
            for (dflt_column_record *r : n->labelled)
                move_record(r, dx, dy);
            for (auto *list : {&n->footers, &n->extra, &n->expansions})
                for (defhandle *h : *list)
                    move_object(h, dx, dy);
            n->x0 += dx;
            n->y0 += dy;
            n->right += dx;
            n->bottom += dy;
        }
        for (dflt_column_record *r : summaries)
            move_record(r, dx, dy);
    }
    // Grows the repeating frames of a chain from a node out to the matrix, across (or, its
    // twin, down), moving what lies beyond each frame's old edge with it.
    void dflt_shift_right(dflt_node *matrix, dflt_node *from, int32_t amount) { grow_chain(matrix, from, amount, 0); }
    void shift_down(dflt_node *matrix, dflt_node *from, int32_t amount) { grow_chain(matrix, from, 0, amount); }
    void grow_chain(dflt_node *matrix, dflt_node *from, int32_t dx, int32_t dy)
    {
        for (dflt_node *n = from; n && n != matrix; n = n->parent) {
            // A level without a repeating frame is passed over by the null handle, while the
            // footers and lines that stand past its edge still move.
            const box f = geometry(rc, n->repeating_frame);
            resize(rc, n->repeating_frame, f.wd + dx, f.ht + dy);
            for (auto *list : {&n->footers, &n->extra})
                for (defhandle *h : *list)
                    move_object(h, dx, dy);
        }
    }

    // Records of the list whose ultimate source column lies in one of the nodes' groups.
    std::vector<dflt_column_record *> sourced_in(const std::vector<dflt_column_record *> &list, const std::vector<dflt_node *> &among)
    {
        std::vector<uint32_t> ids;
        // The subtree of the first chain node already contains the rest, so ids may appear twice,
        // which makes no difference to the search.
        for (dflt_node *n : among)
            subtree_groups(n, ids);
        std::vector<dflt_column_record *> out;
        for (dflt_column_record *r : list) {
            dflt_column_record *u = ultimate(r);
            if (u == r)
                continue;
            const uint32_t group = lock<defobj_column>(rc, u->column)->group_id;
            defmem_unlock(rc, u->column);
            if (std::find(ids.begin(), ids.end(), group) != ids.end())
                out.push_back(r);
        }
        return out;
    }

    // Records placed as one row of a down group's columns, labels (made from the columns'
    // own labels) from label_y and fields from field_y; returns the temporary node with the
    // extents reached.
    dflt_node place_as_columns(const std::vector<dflt_column_record *> &list, int32_t x, int32_t label_y, int32_t field_y,
                               int16_t depth, int32_t R, int32_t B)
    {
        // The column placers need a node to work on, so a temporary one carries the records. It
        // belongs to no list, and its records are taken off before it is returned, leaving the
        // extent as its result.
        dflt_node temp;
        temp.labelled = list;
        for (dflt_column_record *r : list)
            if (!r->label) {
                const std::string label = label_text(r->column);
                if (!label.empty())
                    r->label = dflt_new_text_boilerplate(r->column, &label);
            }
        // The temporary node has depth 0, so its fields are lowered by this many group gaps and
        // meet the fields of the cells beside them.
        max_depth = depth;
        limit_r = R;
        limit_b = B;
        for (bool labels : {true, false}) {
            start_x = temp.cx = x;
            start_y = temp.cy = labels ? label_y : field_y;
            if (labels) {
                temp.right = x;
                temp.bottom = label_y;
            }
            temp.rows = 0;
            dflt_for_each_labelled_column(&temp, [&](dflt_column_record *r) {
                if (labels)
                    dflt_place_down_label(&temp, r);
                else
                    dflt_place_down_field(&temp, r);
            });
        }
        temp.labelled.clear();
        return temp;
    }

    // Summaries of one cell in buckets of their function, left to right from (x, y), each
    // bucket stacked down; the right edge and bottom reached.
    void place_cell(std::vector<dflt_column_record *> cell, int32_t x, int32_t y, int32_t &right, int32_t &bottom,
                    dflt_node *node, bool underline)
    {
        right = x;
        bottom = y;
        for (uint32_t op = 0; op <= 12; ++op) {
            // Each function gets a stack of its own. Two sums of height 1 in character cells stand
            // at y and y + 1, and an average starts a gap right of the widest of them, at y again.
            int32_t stack = 0, widest = 0;
            for (dflt_column_record *r : cell) {
                if (stored_int(rc, r->column, "OPERATOR") != op)
                    continue;
                const int32_t fw = field_width(r->column), fh = field_height(r->column);
                resize(rc, r->field, fw, fh);
                if (is_number(rc, r->column))
                    set_stored(rc, r->field, "ALIGNMENT", 36);
                place(rc, r->field, x, y + stack);
                // The source's stack serves as a mark that a line was already drawn for it, so a
                // source with several summaries in the cell is underlined once.
                if (underline && stack == 0 && (!r->link || r->link->stack == 0)) {
                    if (defhandle *line = dflt_new_underline(r->column, x, y - group_gap_y - (summary_gap() + 1) / 2, fw))
                        node->extra.push_back(line);
                    if (r->link)
                        r->link->stack = fh;
                }
                stack += fh + (unit_mode == 0 ? line_width : 0);
                widest = std::max(widest, fw);
                bottom = std::max(bottom, y + stack);
            }
            if (widest) {
                right = x + widest;
                x += widest + gap_x;
            }
        }
    }

    // A cross product as a matrix: the across chain's columns at the top, the down chain's
    // rows below them, the cells' summaries where they cross, subtotals of each level to the
    // right and below, a matrix object for every pair of a down and an across frame.
    void dflt_layout_matrix_node(dflt_node *node)
    {
        row_wrapped = false;
        // The innermost level of each dimension: their frames cross at the cells, and the walks
        // outward along the parents start from them.
        dflt_node *const da = node->across.back(), *const dd = node->down.back();
        // Inside the matrix the levels nest by their repeating frames alone; the matrix's own
        // group frame goes around everything.
        for (auto *chain : {&node->down, &node->across})
            for (dflt_node *n : *chain)
                drop(n->group_frame);
        // Depths: the cells two apart below the matrix, each chain one apart.
        int16_t cell_depth = 0;
        for (dflt_node *c : node->children)
            walk_subtree(c, [&](dflt_node *n) {
                n->depth = static_cast<int16_t>(n->parent == node ? 1 : n->parent->depth + 2);
                cell_depth = std::max(cell_depth, n->depth);
            });
        // One gap per level is enough here, against two in a plain table, since these levels have
        // lost their group frames.
        for (auto *chain : {&node->down, &node->across})
            for (size_t i = 0; i < chain->size(); ++i)
                (*chain)[i]->depth = static_cast<int16_t>(i + 1);
        const int16_t down_depth = static_cast<int16_t>(node->down.size()), across_depth = static_cast<int16_t>(node->across.size());

        // The parent's summaries over the chains and the cells, and the matrix's own.
        const std::vector<dflt_column_record *> parents = node->parent ? node->parent->unlabelled : std::vector<dflt_column_record *>{};
        const std::vector<dflt_column_record *> A = sourced_in(parents, node->across), D = sourced_in(parents, node->down);
        std::vector<dflt_column_record *> C = sourced_in(parents, node->children);
        // Summaries of the parent over a column of the cross product itself are missed by the
        // search through the child nodes, so they are added to the cell totals by group id.
        for (dflt_column_record *r : parents) {
            dflt_column_record *u = ultimate(r);
            if (u != r && std::find(C.begin(), C.end(), r) == C.end()) {
                const uint32_t group = lock<defobj_column>(rc, u->column)->group_id;
                defmem_unlock(rc, u->column);
                if (group == node->group_id)
                    C.push_back(r);
            }
        }
        std::vector<dflt_column_record *> all = node->unlabelled;
        for (dflt_column_record *r : all)
            if (!cell_of(node, r->column, r->cell_across, r->cell_down))
                r->cell_across = r->cell_down = nullptr;
        for (dflt_column_record *r : C) {
            // The matrix itself stands for "no level" in both dimensions, so these go to the
            // outermost corner as grand totals.
            r->cell_across = r->cell_down = node;
            all.push_back(r);
        }
        all.insert(all.end(), A.begin(), A.end());
        all.insert(all.end(), D.begin(), D.end());
        std::vector<dflt_column_record *> innermost;
        for (dflt_column_record *r : node->unlabelled)
            if (r->cell_across == da && r->cell_down == dd)
                innermost.push_back(r);
        // The matrix's list of summaries is replaced several times below, because summaries_of
        // reads it as the parent's list of each chain node. From here on every way out has to call
        // finish, which puts it back.
        const std::vector<dflt_column_record *> own = node->unlabelled;
        const int32_t R = node->right_limit, B = node->bottom_limit;
        auto finish = [&] {
            node->unlabelled = own;
            for (dflt_column_record *r : all)
                r->cell_across = r->cell_down = nullptr;
        };

        add_flags(rc, node->group_frame, 0x1000000f);
        place(rc, node->group_frame, node->x0, node->y0);

        // Columns: the across chain.
        dflt_node *a0 = node->across.front(), *d0 = node->down.front();
        a0->x0 = node->x0 + group_gap_x;
        a0->y0 = node->y0 + group_gap_y;
        a0->right_limit = R;
        a0->bottom_limit = B;
        // While the across chain is laid out, only the summaries over across groups are visible to
        // it; the down chain gets its own set in the same way.
        node->unlabelled = A;
        max_depth = across_depth;
        lay_out_tabular(a0);
        if (failure || failed(rc))
            return finish();
        for (dflt_node *n : node->across)
            add_flags(rc, n->repeating_frame, 0x1);

        // Rows: the down chain below the columns.
        d0->x0 = node->x0 + group_gap_x;
        // The rows begin below the column headings, at the bottom that the innermost across level
        // reached.
        d0->y0 = da->bottom + group_gap_y;
        d0->right_limit = R;
        d0->bottom_limit = B;
        node->unlabelled = D;
        // The row fields are lowered by the depth of the cells as well, so that they stand in line
        // with the innermost cell fields.
        max_depth = static_cast<int16_t>(down_depth + cell_depth);
        lay_out_tabular(d0);
        if (failure || failed(rc))
            return finish();
        for (dflt_node *n : node->down)
            add_flags(rc, n->repeating_frame, 0x4);
        for (dflt_column_record *r : dd->labelled) {
            clear_flags(rc, r->field, 0x10000000);
            add_flags(rc, r->field, 0x20000400);
        }
        // A wrapped line would no longer meet its row or column, so a matrix that does not fit in
        // single rows fails instead.
        if (row_wrapped) {
            set_failure(3, d0->group);
            return finish();
        }

        // The columns start one group gap right of the rows.
        const box first_across = geometry(rc, a0->repeating_frame), deepest_down = geometry(rc, dd->repeating_frame);
        // With columns at 100, rows ending at 60 and a gap of 5 the result is 35, and the rows
        // move right by 35 to close up. With rows ending at 120 it is -25, and the columns move
        // right by 25 instead.
        const int32_t shift = first_across.x - (deepest_down.x + deepest_down.wd) - group_gap_x;
        if (shift > 0)
            move_chain(node->down, D, shift, 0);
        else if (shift < 0)
            move_chain(node->across, A, -shift, 0);
        node->right = std::max(a0->right, d0->right);
        node->bottom = std::max(a0->bottom, d0->bottom);

        // Cells.
        const box across_frame = geometry(rc, da->repeating_frame), down_frame = geometry(rc, dd->repeating_frame);
        if (!node->children.empty()) {
            dflt_node *cell = node->children.front();
            drop(cell->group_frame);
            cell->x0 = across_frame.x + group_gap_x;
            cell->y0 = d0->y0;
            cell->right_limit = R;
            cell->bottom_limit = B;
            max_depth = cell_depth;
            // The cell node's parent is the matrix, so the matrix's summaries would be placed as a
            // footer of the cell. The list is emptied for the two passes and restored before any
            // return.
            const std::vector<dflt_column_record *> held = node->unlabelled;
            node->unlabelled.clear();
            cell->bottom = 0;
            dflt_tabular_down(cell, true);
            if (!failure && !failed(rc)) {
                // The two passes are called separately because labels and fields do not follow
                // each other here: the labels stand at the top of the rows' heading, the fields
                // inside the innermost down frame.
                cell->y0 = cell->bottom = down_frame.y + group_gap_y;
                dflt_tabular_down(cell, false);
            }
            node->unlabelled = held;
            if (failure || failed(rc))
                return finish();
            if (row_wrapped) {
                set_failure(3, d0->group);
                return finish();
            }
            // Summaries for the innermost pair of levels are the values of the matrix, so they are
            // placed as columns with labels, to the right of the cell group's own columns.
            if (!innermost.empty()) {
                dflt_node reached = place_as_columns(innermost, cell->right + std::max(gap_x, spacing_x - gap_x), d0->y0 + gap_y,
                                                     down_frame.y + gap_y, cell_depth, R, B);
                if (row_wrapped) {
                    set_failure(3, node->group);
                    return finish();
                }
                node->right = std::max(node->right, reached.right + gap_x);
                node->bottom = std::max(node->bottom, cell->bottom + gap_y);
            } else {
                node->right = std::max(node->right, cell->right + group_gap_x);
                node->bottom = std::max(node->bottom, cell->bottom + group_gap_y);
            }
        } else if (!innermost.empty()) {
            dflt_node reached = place_as_columns(innermost, across_frame.x + gap_x, d0->y0 + gap_y,
                                                 down_frame.y + group_gap_y, cell_depth, R, B);
            if (failure || failed(rc))
                return finish();
            if (row_wrapped) {
                set_failure(3, node->group);
                return finish();
            }
            node->right = std::max(node->right, reached.right + gap_x);
            node->bottom = std::max(node->bottom, reached.bottom + gap_y);
        }
        dflt_matrix_cells(node, all, da, dd);
        for (dflt_node *first : {a0, d0})
            if (!first->footers.empty()) {
                const box f = geometry(rc, first->footers.front());
                node->right = std::max(node->right, f.x + f.wd);
                node->bottom = std::max(node->bottom, f.y + f.ht);
            }
        // Every row spans the matrix's width and every column its height, inner levels first.
        for (dflt_node *n = dd; n != node; n = n->parent) {
            // The inner level ends at the matrix's right edge and each level further out one gap
            // later. With an edge at 200, a gap of 5 and two levels, the frames end at 200 and 205
            // and the matrix's own frame at 210, unless a frame was wider before.
            const box f = geometry(rc, n->repeating_frame);
            resize(rc, n->repeating_frame, std::max(f.wd, node->right - f.x), f.ht);
            node->right += group_gap_x;
        }
        for (dflt_node *n = da; n != node; n = n->parent) {
            const box f = geometry(rc, n->repeating_frame);
            resize(rc, n->repeating_frame, f.wd, std::max(f.ht, node->bottom - f.y));
            node->bottom += group_gap_y;
        }
        const box g = geometry(rc, node->group_frame);
        resize(rc, node->group_frame, node->right - g.x, node->bottom - g.y);

        // The column headings centred in their frame.
        if (!da->labelled.empty()) {
            const box f = geometry(rc, da->repeating_frame);
            int32_t b = INT32_MAX, c = INT32_MIN;
            for (dflt_column_record *r : da->labelled) {
                const box fb = geometry(rc, r->field);
                b = std::min(b, fb.x);
                c = std::max(c, fb.x + fb.wd);
            }
            // For a frame from 100 and 60 wide with fields from 105 to 125 this gives 15, so the
            // fields move to 120 to 140 with 20 free on either side. Headings are moved only to
            // the right.
            const int32_t d = (2 * f.x + f.wd - b - c + 1) / 2;
            if (d > 0)
                for (dflt_column_record *r : da->labelled)
                    move_object(r->field, d, 0);
        }

        // A matrix object for every pair of a down and an across frame.
        for (dflt_node *d : node->down)
            for (dflt_node *a : node->across)
                if (defhandle *m = dflt_new_matrix(node, d, a))
                    node->matrices.push_back(m);
        for (dflt_node *d : node->down)
            if (d != dd)
                set_stored(rc, d->repeating_frame, "BETWEEN_Y", static_cast<uint32_t>(label_height()));
        // The footers served to measure and place the subtotals; the matrix does not keep them.
        // Each is taken off its list before it is dropped, so the list holds no freed handle.
        for (auto *chain : {&node->down, &node->across})
            for (dflt_node *n : *chain)
                while (!n->footers.empty()) {
                    defhandle *f = n->footers.back();
                    n->footers.pop_back();
                    drop(f);
                }
        while (!node->footers.empty()) {
            defhandle *f = node->footers.back();
            node->footers.pop_back();
            drop(f);
        }
        finish();
        // The limits are tested last, as the frames have grown past the cells and subtotals by a
        // gap for each level.
        if (node->right > R || node->bottom > B)
            set_failure(4, node->group);
    }

    // Subtotal cells, the matrix's own summaries and the parent's standing in ("all" taking
    // the node's unlabelled list): a column of subtotals right of each across level's frame in
    // the rows' line, a row of them below each down level's frame, corners where both meet.
    void dflt_matrix_cells(dflt_node *node, const std::vector<dflt_column_record *> &all, dflt_node *da, dflt_node *dd)
    {
        node->unlabelled = all;
        auto of_cell = [&](dflt_node *across, dflt_node *down) {
            std::vector<dflt_column_record *> out;
            for (dflt_column_record *r : all)
                if (r->cell_across == across && r->cell_down == down)
                    out.push_back(r);
            return out;
        };
        // Across levels: a subtotal column right of each level's frame, in the rows' line.
        std::map<dflt_node *, int32_t> column_x;
        int32_t x = node->right;
        const int32_t row_y = max_depth * group_gap_x + geometry(rc, dd->repeating_frame).y + gap_y;
        for (dflt_node *n = da; n != node; n = n->parent) {
            const box f = geometry(rc, n->repeating_frame);
            // Each step goes one level out. The frame is widened until it holds the subtotals
            // placed for the level inside it, and the next subtotals go to the right of it.
            if (x < f.x + f.wd)
                x = f.x + f.wd;
            else if (x > f.x + f.wd)
                dflt_shift_right(node, n, x - (f.x + f.wd));
            // A subtotal over a level belongs to the cell of the level outside it. With Year and
            // Month across, the sums that name only Year go right of the Month frame, and those
            // that name neither go right of the Year frame.
            const std::vector<dflt_column_record *> sums = of_cell(n->parent, dd);
            if (sums.empty()) {
                x += group_gap_x;
                continue;
            }
            column_x[n] = x + gap_x;
            int32_t right = 0, bottom = 0;
            place_cell(sums, x + gap_x, row_y, right, bottom, node, false);
            x = right + gap_x;
            node->right = std::max(node->right, right + gap_x);
            node->bottom = std::max(node->bottom, bottom);
        }
        // Down levels: a row of subtotals below each level's frame, under the columns and
        // under the subtotal columns.
        for (dflt_node *n = dd; n != node; n = n->parent) {
            const box f = geometry(rc, n->repeating_frame);
            if (node->bottom < f.y + f.ht)
                node->bottom = f.y + f.ht;
            else if (node->bottom > f.y + f.ht)
                shift_down(node, n, node->bottom - (f.y + f.ht));
            // The gap leaves room for the underline that place_cell draws above the first value of
            // a subtotal row.
            const int32_t top = node->bottom + summary_gap() + group_gap_y;
            int32_t row_bottom = node->bottom;
            int32_t right = 0, bottom = 0;
            const std::vector<dflt_column_record *> under = of_cell(da, n->parent);
            if (!under.empty()) {
                place_cell(under, geometry(rc, da->repeating_frame).x + gap_x, top, right, bottom, node, true);
                row_bottom = std::max(row_bottom, bottom);
                node->right = std::max(node->right, right + gap_x);
            }
            // The corners where a subtotal row crosses the subtotal columns. Each stands under the
            // column stored for its level, or right of what is there when that level has no
            // subtotals in the rows' line.
            for (dflt_node *a = da; a != node; a = a->parent) {
                const std::vector<dflt_column_record *> corner = of_cell(a->parent, n->parent);
                if (corner.empty())
                    continue;
                const box af = geometry(rc, a->repeating_frame);
                auto at = column_x.find(a);
                const int32_t cx = at != column_x.end() ? at->second : std::max(node->right, af.x + af.wd + gap_x);
                place_cell(corner, cx, top, right, bottom, node, true);
                row_bottom = std::max(row_bottom, bottom);
                node->right = std::max(node->right, right + gap_x);
            }
            node->bottom = row_bottom + (row_bottom > node->bottom ? gap_y : 0);
        }
    }

    defhandle *dflt_new_matrix(dflt_node *node, dflt_node *down, dflt_node *across)
    {
        defhandle *m = create(DEFK_MATRIX);
        if (!m)
            return nullptr;
        common(m, tag_for(DEFK_FRAME, base_tag), 0);
        // The matrix object covers the area where the two frames cross: left and width from the
        // across frame, top and height from the down frame. The frames must therefore have their
        // final size before it is made.
        const box a = geometry(rc, across->repeating_frame), d = geometry(rc, down->repeating_frame);
        auto *mx = lock<defobj_matrix>(rc, m);
        mx->down_id = item_id(rc, down->repeating_frame);
        mx->across_id = item_id(rc, across->repeating_frame);
        mx->h.x = a.x;
        mx->h.wd = a.wd;
        mx->h.y = d.y;
        mx->h.ht = d.ht;
        defmem_unlock(rc, m);
        set_stored(rc, m, "GROUP_ID", node->group_id);
        dflt_set_object_name(m, false, true, "X_", group_name(node));
        return m;
    }

    // ---- Form, form letter, mailing label ----------------------------------------------------

    void dflt_place_mailing_field(dflt_node *node, dflt_column_record *r)
    {
        drop(r->label);
        const int32_t fw = field_width(r->column), fh = field_height(r->column);
        resize(rc, r->field, fw, fh);
        // A full stack continues at the top, one cell right of the widest field so far. With room
        // for three fields of height 1, the fourth goes to the first line again, so only the right
        // limit can fail.
        if (node->cy + fh > limit_b) {
            node->cy = start_y;
            node->cx = node->right + cell_w;
        }
        place(rc, r->field, node->cx, node->cy);
        node->right = std::max(node->right, node->cx + fw);
        node->bottom = std::max(node->bottom, node->cy + fh);
        node->cy += fh + gap_y;
        if (node->cx + fw > limit_r)
            set_failure(1, r->column);
    }

    void dflt_place_letter_field(dflt_node *node, dflt_column_record *r)
    {
        ca_list *segments = lock<defobj_boilerplate>(rc, node->letter)->segments;
        defmem_unlock(rc, node->letter);
        const std::string field_name = defmem_text(rc, lock<defobj_header>(rc, r->field)->name);
        defmem_unlock(rc, r->field);
        // The letter's text holds one segment per column. A line break is added to the segment
        // before a new one starts, so two columns read "&F_ENAME" and "&F_SAL" on separate lines.
        if (calpnitems(rc->ca, segments) > 0) {
            auto *last = reinterpret_cast<defhandle *>(calplast(rc->ca, segments));
            auto *t = lock<defobj_text>(rc, last);
            const std::string joined = defmem_text(rc, t->text) + "\n";
            defmem_free_clear(rc, &t->text);
            t->text = defmem_strdup(rc, joined.c_str());
            defmem_unlock(rc, last);
        }
        dflt_new_text_segment(node->letter, "&" + field_name);
        if (node->cy + cell_h > limit_b) {
            set_failure(1, r->column);
            return;
        }
        add_flags(rc, r->field, 0x2003);
        const int32_t fw = field_width(r->column), fh = field_height(r->column);
        resize(rc, r->field, fw, fh);
        // The text refers to the field by name, so the field itself is put at the right edge,
        // level with its line, and its label is dropped.
        place(rc, r->field, limit_r - gap_x - fw, node->cy);
        drop(r->label);
        node->bottom = std::max(node->bottom, node->cy + fh);
        node->cy += fh;
    }

    void single_level_node(dflt_node *node)
    {
        const bool letter = style == DFLT_FORM_LETTER;
        // The letter's text stands one gap inside the repeating frame and its content another gap
        // further in, so the margins are doubled.
        const int32_t ix = letter ? 2 * group_gap_x : gap_x, iy = letter ? 2 * group_gap_y : gap_y;
        start_x = node->cx = node->x0 + ix;
        start_y = node->cy = node->y0 + iy;
        limit_r = node->right_limit - ix;
        limit_b = node->bottom_limit - iy;
        node->right = node->cx;
        node->bottom = node->cy;
        suppress_expansion = false;
        elasticity = 0;
        if (style == DFLT_MAILING_LABEL) {
            dflt_for_each_labelled_column(node, [&](dflt_column_record *r) { dflt_place_mailing_field(node, r); });
        } else if (style == DFLT_FORM) {
            dflt_for_each_labelled_column(node, [&](dflt_column_record *r) { dflt_place_form_field(node, r); });
            place_expansions(node, node->x0);
        } else {
            dflt_for_each_labelled_column(node, [&](dflt_column_record *r) { dflt_place_letter_field(node, r); });
        }
        if (failure || failed(rc))
            return;
        if (letter) {
            node->right = node->right_limit;
            node->bottom += 2 * group_gap_y;
            // The letter was created as "B_tbp"; now that it has its place it is renamed after its
            // group.
            dflt_set_object_name(node->letter, true, true, "B_", group_name(node));
            place(rc, node->letter, node->x0 + group_gap_x, node->y0 + group_gap_y);
            resize(rc, node->letter, node->right - node->x0 - 2 * group_gap_x, node->bottom - node->y0 - 2 * group_gap_y);
            add_flags(rc, node->letter, 0xc);
            if (unit_mode != 0)
                node->bottom += cell_h;
        } else {
            node->right += gap_x;
            node->bottom += gap_y;
        }
        add_flags(rc, node->repeating_frame, elasticity | 0x10000000);
        place(rc, node->repeating_frame, node->x0, node->y0);
        resize(rc, node->repeating_frame, node->right - node->x0, node->bottom - node->y0);
        if (style != DFLT_MAILING_LABEL) {
            lock<defobj_frame>(rc, node->repeating_frame)->max_lines = 1;
            defmem_unlock(rc, node->repeating_frame);
        }
        if (letter)
            add_flags(rc, node->repeating_frame, 0xc);
        // These styles keep only the repeating frame of a group; the two others made by the plan
        // are taken out again.
        drop(node->group_frame);
        drop(node->header_frame);
    }


    int32_t dflt_layout_single_level()
    {
        if (single_level_check())
            return message;
        const int32_t R = area_x + area_wd - inset_x, B = area_y + area_ht - inset_y;
        dflt_node *first = root.children.front();
        int32_t x0 = area_x + inset_x, y0 = area_y + inset_y;
        for (dflt_node *node : root.children) {
            node->x0 = x0;
            node->y0 = y0;
            node->right_limit = R;
            node->bottom_limit = B;
            single_level_node(node);
            if (failure || failed(rc))
                return 0;
            // The first group also gathers the extent of all the groups, so the report footer and
            // the last fit test can use it alone.
            if (node != first) {
                if (style != DFLT_MAILING_LABEL)
                    add_flags(rc, node->repeating_frame, 0x10000);
                first->right = std::max(first->right, node->right);
                first->bottom = std::max(first->bottom, node->bottom);
            }
            y0 = node->bottom + gap_y;
        }
        dflt_report_footer(area_x + inset_x, first->bottom + gap_y, R, B);
        if (!failure && first->bottom > first->bottom_limit)
            set_failure(2, first->group);
        return 0;
    }

    // ---- The run -----------------------------------------------------------------------

    // Display tags, spacing and area of the run, the plan and every group's objects.
    void dflt_context_init(const dflt_rect &rect, defhandle *base, int32_t cw, int32_t ch)
    {
        auto *l = lock<defobj_layout>(rc, layout);
        const int32_t body_wid = l->body_wid, body_hgt = l->body_hgt;
        const int32_t x_panels = l->x_panels, y_panels = l->y_panels;
        const int32_t char_wid = static_cast<int32_t>(stored_int(rc, layout, "CHAR_WID"));
        const int32_t char_hgt = static_cast<int32_t>(stored_int(rc, layout, "CHAR_HGT"));
        const int32_t page_wid = l->page_wid, page_hgt = l->page_hgt;
        defmem_unlock(rc, layout);
        // In mode 1 the tags stay null, as tag_for then takes the module's defaults. In the other
        // modes the tags must be known before the plan, because objects copy them when they are
        // made.
        if (unit_mode != 1) {
            auto *t = lock<defobj_display_tag>(rc, base);
            uint16_t attributes[20];
            std::memcpy(attributes, t->attributes, sizeof attributes);
            const std::string cm_text = defmem_text(rc, t->cm_text), cm_fill = defmem_text(rc, t->cm_fill),
                              cm_bord = defmem_text(rc, t->cm_bord);
            const int32_t penwid = t->penwid;
            defmem_unlock(rc, base);
            auto find = [&](const uint16_t *a, int32_t pen) {
                return defobj_find_display_tag(rc, module, a, cm_text.empty() ? nullptr : cm_text.c_str(),
                                               cm_fill.empty() ? nullptr : cm_fill.c_str(),
                                               cm_bord.empty() ? nullptr : cm_bord.c_str(), pen, 0);
            };
            text_tag = find(attributes, 0);
            // In character cells all three are the same tag without a pen, since no line has a
            // width there.
            if (unit_mode == 2) {
                frame_tag = base_tag = text_tag;
            } else {
                base_tag = base;
                line_width = penwid;
                if (qa_lw())
                    line_width = std::max(line_width, 113);
                // TEXTPAT is the first attribute: LINEPAT, LINEFORE and LINEBACK the fourth
                // to sixth, TEXTFORE the second.
                uint16_t framed[20];
                std::memcpy(framed, attributes, sizeof framed);
                framed[3] = 1;
                framed[4] = attributes[1];
                framed[5] = 0;
                frame_tag = find(framed, line_width);
            }
        }
        // The spacing preferences of the designer (1/10000 of a cell); a run without a
        // preferences store uses these.
        const int64_t pref_gap_x = 5000, pref_gap_y = 2500, pref_space_x = 10000, pref_space_y = 0;
        // Half the pen, rounded up. With a cell 100 wide and a pen of 10 this is 5: the inset
        // becomes 55, the gap inside a frame 60 and the space between columns 110, so both halves
        // of the neighbouring lines are allowed for.
        const int32_t d = (line_width + 1) / 2;
        if (unit_mode == 0) {
            cell_w = cw;
            cell_h = ch;
            const int32_t gx = static_cast<int32_t>(pref_gap_x * cw / 10000), gy = static_cast<int32_t>(pref_gap_y * ch / 10000);
            inset_x = gx + d;
            inset_y = gy + d;
            gap_x = group_gap_x = gx + 2 * d;
            gap_y = group_gap_y = gy + 2 * d;
            spacing_x = static_cast<int32_t>(pref_space_x * cw / 10000) + 2 * d;
            spacing_y = static_cast<int32_t>(pref_space_y * ch / 10000) + 2 * d;
        } else {
            cell_w = cell_h = 1;
            gap_x = 1;
            spacing_x = static_cast<int32_t>(pref_space_x / 10000);
            spacing_y = static_cast<int32_t>(pref_space_y / 10000);
        }
        // A size of zero in the divisor leaves the value as it is instead of dividing by it.
        auto scaled = [](int64_t v, int64_t num, int64_t den) { return den ? static_cast<int32_t>(v * num / den) : static_cast<int32_t>(v); };
        if (unit_mode != 2) {
            area_x = rect.x;
            area_y = rect.y;
            area_wd = rect.width == DFLT_OPEN ? x_panels * body_wid - rect.x : rect.width;
            area_ht = rect.height == DFLT_OPEN ? y_panels * body_hgt - rect.y : rect.height;
        } else {
            // Mode 2 works in characters: with 80 characters on a page 800 wide, x 100 becomes 10.
            // An open side reaches to the end of the last panel, counted in characters here and in
            // body sizes above.
            area_x = scaled(rect.x, char_wid, page_wid);
            area_y = scaled(rect.y, char_hgt, page_hgt);
            area_wd = rect.width == DFLT_OPEN ? x_panels * char_wid - area_x : scaled(rect.width, char_wid, page_wid);
            area_ht = rect.height == DFLT_OPEN ? y_panels * char_hgt - area_y : scaled(rect.height, char_hgt, page_hgt);
        }
        page_scale = {page_wid, page_hgt, char_wid, char_hgt};
        // Objects are made only for a complete plan, and summaries are linked only when the
        // objects exist without a fault. Either problem leaves an error pending, and dflt_generate
        // then skips the layout.
        if (dflt_plan_build())
            dflt_create_group_objects(&root);
        if (!failed(rc))
            tie_summaries();
        pass = style == DFLT_TABULAR ? 2 : 1;
    }

    // The plan: the report level at the root, the selected groups' nodes below it.
    bool dflt_plan_build()
    {
        // The report level counts as a down group with id 1, so its frames and the walks along
        // summary sources can use it like any other group.
        root.kind = 3;
        root.group_id = 1;
        root.direction = 1;
        if (!read_hierarchy())
            return false;
        dflt_plan_nodes(&root, view.first_top);
        return !failed(rc);
    }
    struct {
        int32_t page_wid, page_hgt, char_wid, char_hgt;
    } page_scale{};

    void rescale()
    {
        auto sx = [&](int64_t v) { return page_scale.char_wid ? static_cast<int32_t>(v * page_scale.page_wid / page_scale.char_wid) : static_cast<int32_t>(v); };
        auto sy = [&](int64_t v) { return page_scale.char_hgt ? static_cast<int32_t>(v * page_scale.page_hgt / page_scale.char_hgt) : static_cast<int32_t>(v); };
        for (defhandle *h : made) {
            auto *o = lock<defobj_header>(rc, h);
            if (o->kind != DEFK_TEXT_SEGMENT) {
                // Both edges are converted and the size is their difference, so neighbours still
                // touch after rounding. At 100 units for 30 characters, a cell from 1 to 2 becomes
                // 3 to 6 and the next 6 to 10, not two boxes of width 3.
                const int32_t x = sx(o->x), y = sy(o->y);
                o->wd = sx(static_cast<int64_t>(o->x) + o->wd) - x;
                o->ht = sy(static_cast<int64_t>(o->y) + o->ht) - y;
                o->x = x;
                o->y = y;
            }
            defmem_unlock(rc, h);
        }
    }

    // Fields never placed are left out of the layout with a message; the run goes on.
    void drop_unplaced()
    {
        // The matrix walk is used because the plain one would miss the fields of the row and
        // column groups, which hang in the chains.
        dflt_plan_walk_matrix(&root, 0, [&](dflt_node *node) {
            for (auto *list : {&node->labelled, &node->unlabelled})
                for (dflt_column_record *r : *list) {
                    if (!r->field)
                        continue;
                    const box b = geometry(rc, r->field);
                    // Placing a field sizes it first, so a width or height of zero marks one that
                    // was passed over. Clearing it through the record keeps later code from using
                    // it.
                    if (b.wd != 0 && b.ht != 0)
                        continue;
                    err_set_message_arg(rc, 0, defmem_text(rc, lock<defobj_header>(rc, r->column)->name).c_str(), 1);
                    defmem_unlock(rc, r->column);
                    err_report_message(rc, K25_FIELD_COULD_NOT_BE_PLACED_AND, nullptr);
                    drop(r->field);
                }
        });
    }

    // A run that did not succeed leaves nothing in the module: every object it made goes,
    // text segments with their boilerplate.
    void dflt_finish(int32_t result)
    {
        if (result == 1)
            return;
        // A copy, because drop removes handles from the made list while this runs. Text segments
        // are left out since each goes with its boilerplate.
        std::vector<defhandle *> objects;
        for (defhandle *h : made) {
            const int32_t kind = lock<defobj_header>(rc, h)->kind;
            defmem_unlock(rc, h);
            if (kind != DEFK_TEXT_SEGMENT)
                objects.push_back(h);
        }
        for (auto it = objects.rbegin(); it != objects.rend(); ++it) {
            defhandle *h = *it;
            drop(h);
        }
    }

    // Frames and matrices of the run come before its fields and boilerplate in the
    // module's list of all objects, as the layout draws them.
    void order_all_objects()
    {
        auto *m = lock<defobj_module>(rc, module);
        ca_list *all = m->all_objects;
        defmem_unlock(rc, module);
        std::vector<defhandle *> frames, others;
        for (defhandle *h : made) {
            const int32_t kind = lock<defobj_header>(rc, h)->kind;
            defmem_unlock(rc, h);
            if (kind == DEFK_TEXT_SEGMENT)
                continue;
            // Taken out and put back as two groups that keep the order of creation. This comes
            // after drop_unplaced, so only the objects that stay are sorted; text segments keep
            // their place in the list.
            calpfdelete(rc->ca, all, reinterpret_cast<uintptr_t>(h));
            (kind == DEFK_FRAME || kind == DEFK_MATRIX ? frames : others).push_back(h);
        }
        for (auto *list : {&frames, &others})
            for (defhandle *h : *list)
                if (calpinsert(rc->ca, all, -2, reinterpret_cast<uintptr_t>(h)) != 0)
                    err_pending_from_common_area(rc);
    }

    ~dflt_context()
    {
        // Frees the plan only. The objects themselves belong to the module and stay there unless
        // dflt_finish has removed them.
        for (dflt_column_record *r : records)
            delete r;
        for (dflt_node *n : nodes)
            delete n;
    }
};

}  // namespace

int16_t dflt_unit_mode(int32_t display, uint32_t run_flags)
{
    // Without a display the run uses mode 1. With one, bit 0x100 of the layout's RUN_FLAGS chooses
    // characters scaled back to layout units, and otherwise the run works in layout units
    // directly.
    if (!display)
        return 1;
    return (run_flags & 0x100) ? 2 : 0;
}

// Returns 1 when the layout was added, 2 when it did not fit in the rectangle, and 0 after an
// error or a failed check. In the last two cases the module is left without any object of this
// run.
int32_t dflt_generate(run_context *rc, int32_t style, const dflt_rect *rect, uint32_t region, defhandle *base_tag,
                      int32_t cell_width, int32_t cell_height, ui_font *font, const dflt_font_record *font_record)
{
    defhandle *module = rc->current_module;
    auto *m = module ? lock<defobj_module>(rc, module) : nullptr;
    if (!m) {
        err_set_pending(rc, ERR_KIND_REPORT, 1067);
        return 0;
    }
    defhandle *layout = m->layout;
    const std::string module_name = defmem_text(rc, m->h.name);
    defmem_unlock(rc, module);
    if (!layout) {
        err_set_pending(rc, ERR_KIND_REPORT, 1067);
        return 0;
    }
    dflt_context g(rc, module, layout, style, dflt_unit_mode(rc->display, stored_int(rc, layout, "RUN_FLAGS")));
    g.region = region;
    // Used in the name of the report's footer frame, so a module without a name still gives that
    // frame a usable one.
    g.report_name = module_name.empty() ? "REPORT" : module_name;
    g.font = font;
    g.font_record = font_record;
    g.dflt_context_init(*rect, base_tag, cell_width, cell_height);
    int32_t message = 0;
    if (!failed(rc)) {
        switch (style) {
        case DFLT_TABULAR: message = g.dflt_layout_tabular(); break;
        case DFLT_MAILING_LABEL:
        case DFLT_FORM:
        case DFLT_FORM_LETTER: message = g.dflt_layout_single_level(); break;
        case DFLT_MASTER_DETAIL:
        case DFLT_MATRIX: message = g.dflt_layout_master_detail(); break;
        default: message = 1101; break;
        }
    }
    int32_t result = 0;
    // The order matters: a pending error hides both other outcomes, and a message from the checks
    // comes before a failure to fit.
    if (failed(rc)) {
        result = 0;
    } else if (message) {
        if (!g.message_name.empty())
            err_set_message_arg(rc, 0, g.message_name.c_str(), 1);
        err_report_message(rc, message, nullptr);
    } else if (g.failure) {
        result = 2;
    } else {
        // Dropping comes first so that the sorting sees only what stays. Either step can leave an
        // error pending, which still turns the run into a failed one.
        g.drop_unplaced();
        g.order_all_objects();
        result = failed(rc) ? 0 : 1;
    }
    g.dflt_finish(result);
    // Scaling back waits until the result is certain, as the layout and the search for unplaced
    // fields work in characters up to this point.
    if (result == 1 && g.unit_mode == 2)
        g.rescale();
    return result;
}
