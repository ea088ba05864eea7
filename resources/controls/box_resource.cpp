// The box in resource files: its attributes, its stack tree and the stacks' springs under the
// object node's "attrs". Leaves name their views by resource name, so the tree is rebuilt by
// the post-load hook once the box's subviews exist.
//
// Entry points: ucbxrsv, ucbxrsa, ucbxrlv, ucbxrla, ucbxrlf, ucbxreg.
#include <cstring>

#include "box_internal.h"
#include "rem_ui_internal.h"
#include "resource_text.h"

namespace {

// Horizontal lengths: width and the side gaps, and the gaps round the children of a
// horizontal stack.
bool horizontal_axis(uint8_t direction, uint8_t holder_type)
{
    // Directions 0, 1 and 5 count as vertical whatever the holder is. Directions 6 and 7 follow
    // the holder's type: direction 6 gives true under a type 3 stack and false under a type 2
    // stack.
    return direction == 2 || direction == 3 || direction == 4 ||
           ((direction == 6 || direction == 7) && holder_type == 3);
}

// Saving has to pick the writer by axis, while the readers below fetch these lengths through
// remgngd for both axes. Callers take a null result as a failed write.
rem_node *geometry(ut_context *ctx, rem_node *node, const char *key, int16_t value, bool horizontal)
{
    return horizontal ? remgnsh(ctx, node, key, value) : remgnsv(ctx, node, key, value);
}

// A field is written only when its mask bit is set, and the spring reader sets a bit only when it
// finds the key. A field left to its default thus stays out of the file and comes back with its
// bit clear, to be filled in when the spring enters a stack's table.
bool write_spring(ut_context *ctx, rem_node *node, const ucbx_spring &s, uint8_t holder_type)
{
    const bool h = horizontal_axis(s.direction, holder_type);
    if ((s.mask & 0x01) && !remnsu1(ctx, node, "direction", s.direction)) return false;
    if ((s.mask & 0x02) && !geometry(ctx, node, "natural", s.natural, h)) return false;
    if ((s.mask & 0x04) && !geometry(ctx, node, "shrink", s.shrink, h)) return false;
    if ((s.mask & 0x08) && !geometry(ctx, node, "stretch", s.stretch, h)) return false;
    if ((s.mask & 0x10) && !remnss1(ctx, node, "elasticity", s.elasticity)) return false;
    return true;
}

bool write_springs(ut_context *ctx, rem_node *node, const char *count_key, const char *list_key,
                   const ucbx_spring *springs, int32_t count, uint8_t holder_type)
{
    // The count is written even when it is zero. The reader takes a missing count as "not given",
    // but a stored zero as an explicit empty table, which ucbxts answers by clearing the stack's
    // table.
    if (!remnsuw(ctx, node, count_key, uint32_t(count)))
        return false;
    rem_node *list = remncl(ctx, node, list_key);
    if (!list)
        return false;
    // Elements keep the array's order, which counts on loading: when two springs name the same
    // direction, the earlier one wins in the stack's table.
    for (int32_t i = 0; i < count; ++i) {
        rem_node *element = remnct(ctx, list, "@tail");
        if (!element || !write_spring(ctx, element, springs[i], holder_type))
            return false;
    }
    return true;
}

int32_t write_description(ut_context *ctx, rem_node *node, const ucbx_description &d)
{
    // Callers pass the result of a node creation straight in, so a creation that failed is turned
    // into an error status here.
    if (!node)
        return 1;
    // Directions 6 and 7 need a stack type to choose their axis. A description without one is
    // written as if the stack were of type 3, though no "type" key is stored for it.
    const uint8_t type = (d.mask & 0x01) ? d.type : 3;
    if ((d.mask & 0x01) && !remnsu1(ctx, node, "type", d.type)) return 1;
    if ((d.mask & 0x08) && !remnsbo(ctx, node, "usebaseline", d.usebaseline)) return 1;
    if ((d.mask & 0x10) && !remnsu1(ctx, node, "dimension", d.dimension)) return 1;
    if ((d.mask & 0x02) && !write_springs(ctx, node, "springcnt", "springs", d.springs, d.spring_count, type))
        return 1;
    if ((d.mask & 0x20) &&
        !write_springs(ctx, node, "cspringcnt", "csprings", d.child_springs, d.child_spring_count, type))
        return 1;
    return 0;
}

rem_node *found_or_made(ut_context *ctx, rem_node *parent, const char *name)
{
    rem_node *node = remnfd(ctx, parent, name);
    return node ? node : remnct(ctx, parent, name);
}

// Writes the stack's own description first, then its children in sibling order by recursion. The
// caller creates the node, which may be null if that failed. The first nonzero status ends the
// walk and leaves in place what was already written.
int32_t save_stack(ut_context *ctx, ucbx_stack *stack, rem_node *node)
{
    if (!node)
        return 1;
    ucbx_description d{};
    // Bits 0x01 to 0x20 ask for all the parts of a description. ucbxtg allocates copies of the
    // spring tables for it, so ucbxtf has to run on both ways out, also when ucbxtg failed after
    // making the first copy.
    d.mask = 0x3F;
    if (ucbxtg(ctx, stack, &d) != 0) {
        ucbxtf(ctx, &d);
        return 1;
    }
    // A leaf, type 1, drops its child springs, and a holder drops the view and baseline bits. The
    // mask 0x3F becomes 0x1F for a leaf and 0x33 for a holder.
    d.mask &= stack->type == 1 ? ~0x20u : ~0x0Cu;
    int32_t status = write_description(ctx, node, d);
    ucbxtf(ctx, &d);
    if (status)
        return status;
    if (stack->type != 1) {
        rem_node *list = remncl(ctx, node, "childstacks");
        if (!list)
            return 1;
        for (ucbx_stack *child = stack->first; child; child = child->next)
            if (int32_t r = save_stack(ctx, child, remnct(ctx, list, "@tail")))
                return r;
        return 0;
    }
    char name[REM_NAME_MAX + 1] = "";
    // write_description has no key for the view bit 0x04, so the view is stored here by name. A
    // leaf with no view, or with an empty name, gets no "view" key.
    if (stack->view)
        remuvgn(ctx, stack->view, name);
    if (name[0] && !remnsc(ctx, node, "view", name))
        return 1;
    return 0;
}

// The target is written only on success, and the caller sets its mask bit from the result. A
// missing node, an unreadable value or a type above 1 therefore leaves the attribute unset without
// raising an error.
bool read_tolerance(ut_context *ctx, rem_node *attrs, const char *key, ucbx_tolerance *t)
{
    rem_node *node = remnfd(ctx, attrs, key);
    uint8_t type = 0;
    if (!node || remngu1(ctx, node, "type", &type) != 0)
        return false;
    if (type == 0) {
        int16_t value = 0;
        if (remgngd(ctx, node, "value", &value) != 0)
            return false;
        *t = ucbx_tolerance{0, value};
        return true;
    }
    // The value is stored as an unsigned 32-bit number and cast back here: -1 is saved as
    // 4294967295 and loads as -1 again.
    if (type == 1) {
        uint32_t value = 0;
        if (remngu4(ctx, node, "value", &value) != 0)
            return false;
        *t = ucbx_tolerance{1, int32_t(value)};
        return true;
    }
    return false;
}

int32_t write_tolerance(ut_context *ctx, rem_node *attrs, const char *key, const ucbx_tolerance &t,
                        bool horizontal)
{
    // A type above 1 counts as success and leaves a node already stored under the key as it was.
    if (t.type > 1)
        return 0;
    // The old node is removed first because both types use the "value" key but write it
    // differently, one as a length and the other as a plain 32-bit number.
    if (remnfd(ctx, attrs, key))
        remndy(ctx, attrs, key);
    rem_node *node = remnct(ctx, attrs, key);
    if (!node || !remnsu1(ctx, node, "type", t.type))
        return 1;
    if (t.type == 0)
        return geometry(ctx, node, "value", int16_t(t.value), horizontal) ? 0 : 1;
    return remnsu4(ctx, node, "value", uint32_t(t.value)) ? 0 : 1;
}

// Springs of a list, at most as many as its count says; the count becomes the number read.
int32_t read_springs(ut_context *ctx, rem_node *node, const char *count_key, const char *list_key,
                     int32_t *count, ucbx_spring **springs, bool *read)
{
    *read = false;
    // When the count key is missing, the caller's count and pointer keep their values and the flag
    // stays false; read_description has zeroed the description beforehand.
    uint16_t stored = 0;
    if (remnguw(ctx, node, count_key, &stored) != 0)
        return 0;
    *springs = nullptr;
    *count = 0;
    *read = true;
    if (stored == 0)
        return 0;
    *springs = static_cast<ucbx_spring *>(uiapcal(ctx, size_t(stored) * sizeof(ucbx_spring)));
    if (!*springs)
        return 12;
    rem_node *list = remnfd(ctx, node, list_key);
    // The table is sized from the stored count, so the walk has to stop there even when the list
    // is longer. A stored 3 with two elements gives a count of 2; a stored 1 with two elements
    // ignores the second.
    for (rem_node *e = list ? remnfd(ctx, list, "@first") : nullptr; e && *count < stored;
         e = remnfd(ctx, e, "@next")) {
        ucbx_spring s{};
        if (remngu1(ctx, e, "direction", &s.direction) == 0) s.mask |= 0x01;
        if (remgngd(ctx, e, "natural", &s.natural) == 0) s.mask |= 0x02;
        if (remgngd(ctx, e, "shrink", &s.shrink) == 0) s.mask |= 0x04;
        if (remgngd(ctx, e, "stretch", &s.stretch) == 0) s.mask |= 0x08;
        if (remngs1(ctx, e, "elasticity", &s.elasticity) == 0) s.mask |= 0x10;
        (*springs)[(*count)++] = s;
    }
    return 0;
}

// A stack's description from its node; with the box view given, a leaf's view is found by
// its name among the views loaded with the box.
int32_t read_description(ut_context *ctx, rem_node *node, ui_view *box, ucbx_description *d)
{
    *d = ucbx_description{};
    if (!node)
        return 1;
    if (remngu1(ctx, node, "type", &d->type) == 0) d->mask |= 0x01;
    if (remngu1(ctx, node, "dimension", &d->dimension) == 0) d->mask |= 0x10;
    bool read = false;
    if (int32_t r = read_springs(ctx, node, "springcnt", "springs", &d->spring_count, &d->springs, &read))
        return r;
    if (read) d->mask |= 0x02;
    // By now the first table may be allocated, so a failure here has to free it. The first read
    // fails only when its own allocation fails, which leaves nothing to free.
    if (int32_t r = read_springs(ctx, node, "cspringcnt", "csprings", &d->child_spring_count, &d->child_springs,
                                 &read)) {
        ucbxtf(ctx, d);
        return r;
    }
    if (read) d->mask |= 0x20;
    // ucbxrla passes no box, so the description it gets keeps a leaf's type but carries neither
    // the view nor the baseline flag.
    if (box && (d->mask & 0x01) && d->type == 1) {
        char name[REM_NAME_MAX + 1] = "";
        int32_t length = 0;
        if (int32_t r = remnlc(ctx, node, "view", REM_NAME_MAX + 1, &length, name)) {
            ucbxtf(ctx, d);
            return r;
        }
        // Keeps the name terminated even if it fills the buffer to its last byte.
        name[REM_NAME_MAX] = 0;
        d->view = remuvf(ctx, box, name);
        // A name that matches no view makes the whole description fail. build_children then skips
        // the element, while ucbxrlf gives up if the root was concerned.
        if (!d->view) {
            ucbxtf(ctx, d);
            return 1;
        }
        d->mask |= 0x04;
        int32_t baseline = 0;
        if (remngbo(ctx, node, "usebaseline", &baseline) == 0) {
            d->usebaseline = baseline;
            d->mask |= 0x08;
        }
    }
    return 0;
}

// Appends the stacks of the node's "childstacks" to the parent, depth first; an element whose
// description cannot be read is left out with its subtree.
int32_t build_children(ut_context *ctx, ui_view *box, ucbx_stack *parent, rem_node *node)
{
    rem_node *list = remnfd(ctx, node, "childstacks");
    for (rem_node *e = list ? remnfd(ctx, list, "@first") : nullptr; e; e = remnfd(ctx, e, "@next")) {
        ucbx_description d{};
        if (read_description(ctx, e, box, &d) != 0)
            continue;
        // Mode 1 appends at the end, so the children keep the order of the file. ucbxts copies the
        // springs into the stack's own tables, which is why the description can be freed right
        // after, whether or not a stack came back.
        ucbx_stack *child = ucbxtc(ctx, parent, 1, &d);
        ucbxtf(ctx, &d);
        // Unlike an unreadable element, a stack that cannot be made ends the whole build. The
        // stacks appended so far stay in the tree.
        if (!child)
            return 1;
        if (int32_t r = build_children(ctx, box, child, e))
            return r;
    }
    return 0;
}

}  // namespace

extern "C" {

// Writes an attribute only when its mask bit is set. For bit 0x01 it stores the content's own
// description with no child stacks, as a description holds none; for a live box ucbxrsv leaves
// that bit out and saves the tree itself.
int32_t ucbxrsa(ut_context *ctx, ui_palette *, void *record, rem_node *start, const char *path)
{
    const auto *a = static_cast<const ucbx_attrs *>(record);
    rem_node *attrs = rem_attrs_node(ctx, start, path);
    if (!attrs)
        return 1;
    if ((a->mask & 0x02) && !remnsbo(ctx, attrs, "canresize", a->canresize)) return 1;
    if ((a->mask & 0x04) && !remnsbo(ctx, attrs, "canremap", a->canremap)) return 1;
    if ((a->mask & 0x08) && !remnsu1(ctx, attrs, "lpolicy", a->lpolicy)) return 1;
    if ((a->mask & 0x10) && !remnsu1(ctx, attrs, "rpolicy", a->rpolicy)) return 1;
    if ((a->mask & 0x20) && write_tolerance(ctx, attrs, "lwtolerance", a->lwtolerance, true)) return 1;
    if ((a->mask & 0x40) && write_tolerance(ctx, attrs, "lhtolerance", a->lhtolerance, false)) return 1;
    if ((a->mask & 0x01) && a->content)
        return write_description(ctx, found_or_made(ctx, attrs, "contentstack"), *a->content);
    return 0;
}

int32_t ucbxrsv(ut_context *ctx, ui_view *view, rem_node *start, const char *path)
{
    if (int32_t r = remugsv(ctx, view, start, path))
        return r;
    ucbx_attrs a{};
    // 0xFE asks for the attributes without the content, bit 0x01, because the tree is saved below
    // from the live stacks, children included.
    a.mask = 0xFE;
    if (ucbxg(ctx, view, &a) != 0)
        return 1;
    if (int32_t r = ucbxrsa(ctx, nullptr, &a, start, path))
        return r;
    ucbx_stack *root = ucbxgc(ctx, view);
    // A box with no root stack gets no "contentstack" node from this step, and that counts as
    // success.
    if (!root)
        return 0;
    rem_node *attrs = rem_attrs_node(ctx, start, path);
    if (!attrs)
        return 1;
    return save_stack(ctx, root, found_or_made(ctx, attrs, "contentstack"));
}

// Fills the record from the object's "attrs"; a missing key just leaves its mask bit clear. The
// content description is allocated here and belongs to the record, and ucbxf is registered as the
// function that frees it.
int32_t ucbxrla(ut_context *ctx, ui_palette *, void *record, rem_node *start, const char *path)
{
    auto *a = static_cast<ucbx_attrs *>(record);
    rem_node *obj = remnfd(ctx, start, path);
    rem_node *attrs = obj ? remnfd(ctx, obj, "attrs") : nullptr;
    if (!attrs)
        return 1;
    a->mask = 0;
    a->content = nullptr;
    if (remngbo(ctx, attrs, "canresize", &a->canresize) == 0) a->mask |= 0x02;
    if (remngbo(ctx, attrs, "canremap", &a->canremap) == 0) a->mask |= 0x04;
    if (remngu1(ctx, attrs, "lpolicy", &a->lpolicy) == 0) a->mask |= 0x08;
    if (remngu1(ctx, attrs, "rpolicy", &a->rpolicy) == 0) a->mask |= 0x10;
    if (read_tolerance(ctx, attrs, "lwtolerance", &a->lwtolerance)) a->mask |= 0x20;
    if (read_tolerance(ctx, attrs, "lhtolerance", &a->lhtolerance)) a->mask |= 0x40;
    uint16_t direction = 0;
    if (remnguw(ctx, attrs, "layoutdirection", &direction) == 0) {
        a->layoutdirection = direction;
        a->mask |= 0x80;
    }
    if (rem_node *content = remnfd(ctx, attrs, "contentstack")) {
        a->content = static_cast<ucbx_description *>(uiapcal(ctx, sizeof(ucbx_description)));
        if (!a->content)
            return 12;
        // A failed read_description has already released its spring tables, so only the block
        // itself is left to free. Clearing the pointer keeps a later release of the record from
        // meeting it again.
        if (int32_t r = read_description(ctx, content, nullptr, a->content)) {
            uiapcfr(ctx, a->content);
            a->content = nullptr;
            return r;
        }
        a->mask |= 0x01;
    }
    return 0;
}

int32_t ucbxrlv(ut_context *ctx, ui_view **view, ui_view *parent, rem_node *start, const char *path)
{
    *view = nullptr;
    ui_palette *palette = uiwngp(ctx, parent ? uivwgw(ctx, parent) : nullptr);
    rem_generic_attrs generic{};
    if (int32_t r = remugla(ctx, palette, &generic, start, path))
        return r;
    ucbx_attrs a{};
    if (int32_t r = ucbxrla(ctx, palette, &a, start, path)) {
        remugfr(ctx, &generic.view);
        return r;
    }
    // The description was read without looking up views, so it cannot describe a leaf fully. It is
    // freed and its bit cleared before ucbxc gets the record; ucbxrlf reads the same node again
    // later.
    if (a.mask & 0x01) {
        ucbxf(ctx, &a);
        a.mask &= ~0x01u;
    }
    uint16_t design = 0;
    // A "layoutdirection" found in "attrs" wins. The object node's own "designlayout" is consulted
    // only when that bit is still clear.
    if (!(a.mask & 0x80) && remnguw(ctx, remnfd(ctx, start, path), "designlayout", &design) == 0) {
        a.layoutdirection = design;
        a.mask |= 0x80;
    }
    *view = ucbxc(ctx, parent, &generic.view, &a);
    if (*view && generic.mapped == 1)
        uivwmp(ctx, *view);
    // Both records are released whether or not the box was created, and only after ucbxc and the
    // mapped test have used them.
    remugfr(ctx, &generic.view);
    ucbxf(ctx, &a);
    return *view ? 0 : 1;
}

int32_t ucbxrlf(ut_context *ctx, ui_view *view, rem_node *start, const char *path)
{
    rem_node *obj = remnfd(ctx, start, path);
    rem_node *attrs = obj ? remnfd(ctx, obj, "attrs") : nullptr;
    if (!attrs)
        return 1;
    if (rem_node *content = remnfd(ctx, attrs, "contentstack")) {
        ucbx_description d{};
        if (int32_t r = read_description(ctx, content, view, &d))
            return r;
        // The root already belongs to the box, so it is changed in place instead of created. This
        // has to come before build_children, since a child's dimension is masked with its parent's
        // when the child is made.
        int32_t r = ucbxts(ctx, ucbxgc(ctx, view), &d);
        ucbxtf(ctx, &d);
        if (r)
            return r;
        if (int32_t built = build_children(ctx, view, ucbxgc(ctx, view), content))
            return built;
    }
    // Layout runs after the last stack is in place. A box without "contentstack" is laid out too;
    // one whose build failed is not.
    ucbxlo(ctx, view);
    return 0;
}

int32_t ucbxreg(ut_context *ctx)
{
    rem_class_registration reg{};
    reg.mask = 0xFF;
    reg.save_view = ucbxrsv;
    reg.save_attrs = ucbxrsa;
    reg.load_view = ucbxrlv;
    reg.post_load = ucbxrlf;
    reg.load_attrs = ucbxrla;
    // The size has to be that of ucbx_attrs, because ucbxrla and ucbxrsa cast the untyped record
    // to it.
    reg.size = int32_t(sizeof(ucbx_attrs));
    reg.free_attrs = ucbxf;
    reg.layout_hook = 1;
    return uczRegisterClass(ctx, ucbxvc(ctx), reg);
}

}  // extern "C"
