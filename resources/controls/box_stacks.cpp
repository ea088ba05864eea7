// The box's content tree: stacks linked as first/last child and siblings, their own and child
// spring tables, properties hung on them, and the builders that make a row or column of views
// and a plain box of views.
//
// Entry points: ucbxtc, ucbxts, ucbxtas, ucbxtg, ucbxtf, ucbxtd, ucbxtfd, ucbxtgb, ucbxtgls,
// ucbxtrs, ucbxtgs, ucbxaae, ucbxacs, ucbxac, ucbxbc, ucbxgrc, ucbxgae.
#include <algorithm>
#include <cstring>
#include <new>

#include "box_internal.h"

// One node of a stack's singly linked property list. The byte and the word together form the key.
// The destroy function may be null; otherwise it is called with the argument first and the value
// second when the stack is destroyed.
struct ucbx_property {
    uint8_t key_byte;
    uint16_t key_word;
    ucbx_property_destroy_fn destroy;
    void *argument;
    void *value;
    ucbx_property *next;
};

namespace {

constexpr uint32_t kBaselineBit = 0x2000000;

// Works for a middle child, either end, a sole child and a stack without a parent. The parent's
// ends move to the neighbours, so removing the sole child leaves both null. The stack's own three
// links are cleared, which the link functions below count on.
void unlink(ucbx_stack *stack)
{
    ucbx_stack *parent = stack->parent;
    if (stack->previous)
        stack->previous->next = stack->next;
    else if (parent)
        parent->first = stack->next;
    if (stack->next)
        stack->next->previous = stack->previous;
    else if (parent)
        parent->last = stack->previous;
    stack->parent = stack->next = stack->previous = nullptr;
}

// Does not touch the stack's previous link, so the stack has to come in unlinked. In an empty
// parent it becomes the last child as well as the first.
void link_first(ucbx_stack *parent, ucbx_stack *stack)
{
    stack->parent = parent;
    stack->next = parent->first;
    if (parent->first)
        parent->first->previous = stack;
    else
        parent->last = stack;
    parent->first = stack;
}

// Does not touch the stack's next link, which has to be null already, or the sibling chain would
// run on past the last child.
void link_last(ucbx_stack *parent, ucbx_stack *stack)
{
    stack->parent = parent;
    stack->previous = parent->last;
    if (parent->last)
        parent->last->next = stack;
    else
        parent->first = stack;
    parent->last = stack;
}

// The reference must have a parent, because the parent's last link moves when the reference was
// the last child; ucbxtc tests this before the call. The new stack takes over the reference's next
// link before that link is overwritten.
void link_after(ucbx_stack *reference, ucbx_stack *stack)
{
    stack->parent = reference->parent;
    stack->previous = reference;
    stack->next = reference->next;
    if (reference->next)
        reference->next->previous = stack;
    else
        reference->parent->last = stack;
    reference->next = stack;
}

// Needs a parent for the same reason as link_after, here to move the parent's first link when the
// reference was the first child.
void link_before(ucbx_stack *reference, ucbx_stack *stack)
{
    stack->parent = reference->parent;
    stack->next = reference;
    stack->previous = reference->previous;
    if (reference->previous)
        reference->previous->next = stack;
    else
        reference->parent->first = stack;
    reference->previous = stack;
}

// Writes the caller's entries into a table of eight, last to first, so that the earlier of two
// entries naming one direction wins; fields left out take their defaults.
int32_t write_springs(ut_context *ctx, ucbx_spring **table, const ucbx_spring *entries, int32_t count)
{
    // An existing table is kept, so directions that the entries do not name retain their earlier
    // springs. A new table is zeroed, because a zero mask marks a slot as unused.
    if (!*table) {
        *table = static_cast<ucbx_spring *>(uiapcal(ctx, 8 * sizeof(ucbx_spring)));
        if (!*table)
            return 12;
        std::memset(*table, 0, 8 * sizeof(ucbx_spring));
    }
    for (int32_t i = count - 1; i >= 0; --i) {
        ucbx_spring entry = entries[i];
        // An entry without a direction goes to slot 1. One above 7 is skipped, as the table ends
        // at slot 7.
        const uint8_t direction = (entry.mask & 0x01) ? entry.direction : 1;
        if (direction > 7)
            continue;
        // Defaults go into the fields while their mask bits stay clear, so a later save writes
        // only what the caller gave. An entry with mask 0x03 and natural 12 is stored with shrink
        // -1, stretch -1 and elasticity 10, and its mask is still 0x03.
        if (!(entry.mask & 0x02)) entry.natural = -2;
        if (!(entry.mask & 0x04)) entry.shrink = -1;
        if (!(entry.mask & 0x08)) entry.stretch = -1;
        if (!(entry.mask & 0x10)) entry.elasticity = 10;
        entry.direction = direction;
        // With the direction bit forced on, a stored entry has a nonzero mask, which is how
        // read_springs tells a used slot.
        entry.mask |= 0x01;
        (*table)[direction] = entry;
    }
    return 0;
}

void clear_springs(ut_context *ctx, ucbx_spring **table)
{
    if (*table)
        uiapcfr(ctx, *table);
    *table = nullptr;
}

// The entries in use of a table, in direction order, as a new array of eight.
int32_t read_springs(ut_context *ctx, const ucbx_spring *table, int32_t *count, ucbx_spring **out)
{
    *count = 0;
    *out = static_cast<ucbx_spring *>(uiapcal(ctx, 8 * sizeof(ucbx_spring)));
    if (!*out)
        return 12;
    std::memset(*out, 0, 8 * sizeof(ucbx_spring));
    // Packing drops the slot numbers, but an entry still carries its direction: slots 0, 2 and 6
    // in use come out as elements 0, 1 and 2 with a count of 3. A null table gives a count of 0
    // and still an array that has to be freed.
    for (int i = 0; table && i < 8; ++i)
        if (table[i].mask)
            (*out)[(*count)++] = table[i];
    return 0;
}

// The view's class takes the baseline attribute when its mask reduction keeps the bit.
int32_t read_baseline(ut_context *ctx, ucbx_stack *stack)
{
    ui_view_attrs probe{};
    probe.mask = kBaselineBit;
    uivwu(ctx, uivwgc(ctx, stack->view), &probe);
    // A class that does not take the attribute is no error: the baseline becomes 0 and the status
    // is 0.
    if (!(probe.mask & kBaselineBit)) {
        stack->baseline = 0;
        return 0;
    }
    ui_view_attrs read{};
    read.mask = kBaselineBit;
    int32_t status = uivwg(ctx, stack->view, &read);
    // If the read fails, the stack keeps its earlier baseline and the status goes back through
    // ucbxts.
    if (status == 0)
        stack->baseline = uint16_t(read.class_word1);
    return status;
}

// The allocator returns plain memory, so placement new runs the constructor on it. ucbxtd makes
// the matching destructor call before it frees the block.
ucbx_stack *new_stack(ut_context *ctx)
{
    void *memory = uiapcal(ctx, sizeof(ucbx_stack));
    return memory ? new (memory) ucbx_stack : nullptr;
}

// Natural, shrink and stretch are zero with their bits set, so write_springs does not put its -1
// defaults in their place. The elasticity counts only when the extra bits include 0x10; without
// it, rigid(0, 0, 0) ends up in the table with elasticity 10.
ucbx_spring rigid(uint8_t direction, int8_t elasticity, uint32_t extra)
{
    ucbx_spring s{};
    s.mask = 0x0F | extra;
    s.direction = direction;
    s.elasticity = elasticity;
    return s;
}

// Only the direction and the natural length are marked as given, so write_springs fills in -1 for
// shrink and stretch and 10 for elasticity.
ucbx_spring unlimited(uint8_t direction, int16_t natural)
{
    ucbx_spring s{};
    s.mask = 0x03;
    s.direction = direction;
    s.natural = natural;
    return s;
}

// A count of 0 leaves the spring bit off, so the springs may then be null. The const_cast is
// harmless because write_springs only copies the entries. A null view makes ucbxtc refuse the leaf
// and the result is null.
ucbx_stack *append_leaf(ut_context *ctx, ucbx_stack *parent, ui_view *view, int32_t usebaseline,
                        const ucbx_spring *springs, int32_t count)
{
    ucbx_description leaf{};
    leaf.mask = 0x01 | 0x04 | (usebaseline ? 0x08 : 0) | (count ? 0x02 : 0);
    leaf.type = 1;
    leaf.view = view;
    leaf.usebaseline = usebaseline;
    leaf.spring_count = count;
    leaf.springs = const_cast<ucbx_spring *>(springs);
    return ucbxtc(ctx, parent, 1, &leaf);
}

// The grid builder's record, kept on the grid stack as its property (2, 0): per cell its leaf
// in its row and its leaf in its column.
struct grid_record {
    uint8_t kind = 3;
    int32_t rows = 0, columns = 0;
    ucbx_stack **cells = nullptr;
};

// Runs through the property's destroy pointer when the grid stack goes, or directly when ucbxgrc
// could not attach the record. The argument is the context handed to ucbxtrs. The cells point at
// stacks that the tree owns, so only the array is freed.
void destroy_grid(void *argument, void *value)
{
    auto *ctx = static_cast<ut_context *>(argument);
    auto *grid = static_cast<grid_record *>(value);
    if (grid->cells)
        uiapcfr(ctx, grid->cells);
    grid->~grid_record();
    uiapcfr(ctx, grid);
}

// A stack of the type with rigid zero gaps before and after its children.
ucbx_stack *band(ut_context *ctx, ucbx_stack *reference, int32_t mode, uint8_t type, uint8_t dimension,
                 const ucbx_spring *own, int32_t own_count, const ucbx_spring *across, int32_t across_count)
{
    // The gaps take the first two places and the third is left for at most one spring of the
    // caller's, so an own_count of 1 gives a spring_count of 3. Bit 0x10 keeps the gaps'
    // elasticity at 0 instead of the default 10.
    ucbx_spring springs[3] = {rigid(6, 0, 0x10), rigid(7, 0, 0x10)};
    for (int32_t i = 0; i < own_count && i < 1; ++i)
        springs[2 + i] = own[i];
    ucbx_description d{};
    d.mask = 0x01 | 0x02 | (dimension ? 0x10 : 0) | (across_count ? 0x20 : 0);
    d.type = type;
    d.dimension = dimension;
    d.spring_count = 2 + std::min(own_count, 1);
    d.springs = springs;
    d.child_spring_count = across_count;
    d.child_springs = const_cast<ucbx_spring *>(across);
    return ucbxtc(ctx, reference, mode, &d);
}

}  // namespace

extern "C" {

// Mode 0 makes the new stack the reference's first child, 1 its last child, 2 the sibling after
// it, and other values the sibling before it. A type 1 stack is refused as reference in every
// mode. Without a reference the stack stands alone, and its box is not set here.
ucbx_stack *ucbxtc(ut_context *ctx, ucbx_stack *reference, int32_t mode, const ucbx_description *description)
{
    if (reference && reference->type == 1)
        return nullptr;
    // A leaf has to bring its view with it; this is tested before allocating, so there is nothing
    // to undo.
    if (description && (description->mask & 0x01) && description->type == 1 &&
        !((description->mask & 0x04) && description->view))
        return nullptr;
    ucbx_stack *stack = new_stack(ctx);
    if (!stack)
        return nullptr;
    // Linking comes before ucbxts, which masks the new stack's dimension with its parent's. Still
    // unlinked, the stack would be treated as a root and get 3.
    if (reference) {
        stack->box = reference->box;
        if (mode == 0)
            link_first(reference, stack);
        else if (mode == 1)
            link_last(reference, stack);
        else if (reference->parent)
            (mode == 2 ? link_after : link_before)(reference, stack);
    }
    ucbx_description none{};
    // A nonzero status undoes the creation, including the 7 given for a baseline flag on a holder.
    // ucbxtd also takes the stack out of its parent again.
    if (ucbxts(ctx, stack, description ? description : &none) != 0) {
        ucbxtd(ctx, stack);
        return nullptr;
    }
    return stack;
}

// Changes the fields named in the mask; the dimension is worked out again on each call. The type
// and view are set before the baseline step because that step tests both of them.
int32_t ucbxts(ut_context *ctx, ucbx_stack *stack, const ucbx_description *d)
{
    int32_t status = 0;
    if (d->mask & 0x01)
        stack->type = d->type;
    if (d->mask & 0x04)
        stack->view = d->view;
    if (d->mask & 0x10)
        stack->dimension = d->dimension;
    // A root gets 3 whatever it asked for. A child keeps only the bits its parent has: 3 under a
    // parent of 1 becomes 1, and 2 under 1 becomes 0. Children that already exist are not
    // revisited here.
    stack->dimension = stack->parent ? uint8_t(stack->dimension & stack->parent->dimension) : 3;
    if (d->mask & 0x08) {
        stack->usebaseline = d->usebaseline;
        // The status is held back instead of returned at once, so the springs below are still
        // applied. Running out of memory there returns 12 in its place.
        if (stack->type != 1)
            status = 7;
        else if (d->usebaseline && stack->view)
            status = read_baseline(ctx, stack);
    }
    if (d->mask & 0x02) {
        // With the bit set, a count of zero removes the table, while a positive count merges its
        // entries into the table already there.
        if (d->spring_count <= 0)
            clear_springs(ctx, &stack->springs);
        else if (write_springs(ctx, &stack->springs, d->springs, d->spring_count) != 0)
            return 12;
    }
    if (d->mask & 0x20) {
        if (d->child_spring_count <= 0)
            clear_springs(ctx, &stack->child_springs);
        else if (write_springs(ctx, &stack->child_springs, d->child_springs, d->child_spring_count) != 0)
            return 12;
    }
    return status;
}

// Merges springs as ucbxts does, but a count of zero or less leaves the table alone, and the
// dimension is not worked out again.
int32_t ucbxtas(ut_context *ctx, ucbx_stack *stack, const ucbx_description *d)
{
    if ((d->mask & 0x02) && d->spring_count > 0)
        return write_springs(ctx, &stack->springs, d->springs, d->spring_count);
    return 0;
}

// The caller's mask says which parts to fetch. The spring arrays are new copies that the caller
// frees with ucbxtf. Both pointers are cleared first, so ucbxtf can also be called after a failure
// halfway.
int32_t ucbxtg(ut_context *ctx, ucbx_stack *stack, ucbx_description *d)
{
    if (d->mask & 0x01) d->type = stack->type;
    if (d->mask & 0x04) d->view = stack->view;
    if (d->mask & 0x08) d->usebaseline = stack->usebaseline;
    if (d->mask & 0x10) d->dimension = stack->dimension;
    d->springs = d->child_springs = nullptr;
    if ((d->mask & 0x02) && read_springs(ctx, stack->springs, &d->spring_count, &d->springs) != 0)
        return 12;
    if ((d->mask & 0x20) && read_springs(ctx, stack->child_springs, &d->child_spring_count, &d->child_springs) != 0)
        return 12;
    return 0;
}

void ucbxtf(ut_context *ctx, ucbx_description *d)
{
    if (d->springs)
        uiapcfr(ctx, d->springs);
    if (d->child_springs)
        uiapcfr(ctx, d->child_springs);
    // Clearing the pointers and counts lets a second call on the same description do nothing.
    d->springs = d->child_springs = nullptr;
    d->spring_count = d->child_spring_count = 0;
}

void ucbxtd(ut_context *ctx, ucbx_stack *stack)
{
    if (!stack)
        return;
    unlink(stack);
    // The recursive call unlinks the child it is given, which moves the first link on to the next
    // child and so brings the loop to its end.
    while (stack->first)
        ucbxtd(ctx, stack->first);
    while (ucbx_property *p = stack->properties) {
        // The property leaves the list before its destroy function runs, so a lookup made from
        // that function no longer finds it.
        stack->properties = p->next;
        if (p->destroy)
            p->destroy(p->argument, p->value);
        uiapcfr(ctx, p);
    }
    clear_springs(ctx, &stack->springs);
    clear_springs(ctx, &stack->child_springs);
    stack->~ucbx_stack();
    uiapcfr(ctx, stack);
}

// The codes 0 to 4 pick a neighbour; another code, or a null stack, gives null.
ucbx_stack *ucbxtfd(ut_context *, ucbx_stack *stack, int32_t which)
{
    if (!stack)
        return nullptr;
    switch (which) {
    case 0: return stack->first;
    case 1: return stack->last;
    case 2: return stack->next;
    case 3: return stack->previous;
    case 4: return stack->parent;
    default: return nullptr;
    }
}

ui_view *ucbxtgb(ut_context *, ucbx_stack *stack)
{
    return stack ? stack->box : nullptr;
}

int32_t ucbxtgls(ut_context *, ucbx_stack *stack, int16_t *x, int16_t *y, int16_t *width, int16_t *height,
                 int16_t *baseline)
{
    *x = stack->x;
    *y = stack->y;
    *width = stack->width;
    *height = stack->height;
    *baseline = int16_t(stack->baseline);
    return 0;
}

// A key already in use gives 1 and keeps the old value. On a nonzero result the stack has not
// taken the value over, so the caller still has to release it, as ucbxgrc does with its grid
// record.
int32_t ucbxtrs(ut_context *ctx, ucbx_stack *stack, uint8_t key_byte, uint16_t key_word, void *value,
                void *argument, ucbx_property_destroy_fn destroy)
{
    for (ucbx_property *p = stack->properties; p; p = p->next)
        if (p->key_byte == key_byte && p->key_word == key_word)
            return 1;
    auto *p = static_cast<ucbx_property *>(uiapcal(ctx, sizeof(ucbx_property)));
    if (!p)
        return 12;
    *p = ucbx_property{key_byte, key_word, destroy, argument, value, stack->properties};
    stack->properties = p;
    return 0;
}

// Null means that the key is absent, or that null was stored under it.
void *ucbxtgs(ut_context *, ucbx_stack *stack, uint8_t key_byte, uint16_t key_word)
{
    for (ucbx_property *p = stack->properties; p; p = p->next)
        if (p->key_byte == key_byte && p->key_word == key_word)
            return p->value;
    return nullptr;
}

int32_t ucbxaae(ut_context *ctx, ucbx_stack *stack, int32_t index, const ucbx_description *description)
{
    ucbx_stack *child = stack->first;
    for (int32_t i = 0; child && i < index; ++i)
        child = child->next;
    // A negative index skips the loop and would otherwise pick the first child, so it is tested
    // here as well. Index 2 means the third child.
    if (!child || index < 0)
        return 1;
    // Works on a copy cut down to the spring bit, so a type or view in the caller's description
    // cannot reach the child.
    ucbx_description springs = *description;
    springs.mask &= 0x02;
    return ucbxts(ctx, child, &springs);
}

// Builds the child springs for a row or column and returns how many it wrote. The largest case is
// alignment 4 with a gap, which writes 4 entries, so the callers' arrays of five have room.
// Alignment 3 in a column with a gap of -1 writes none.
int32_t ucbxacs(ucbx_spring *springs, uint8_t alignment, int32_t vertical, int16_t gap)
{
    int32_t n = 0;
    if (alignment == 1 || alignment == 4)
        springs[n++] = rigid(vertical ? 2 : 0, 0, 0);
    if (alignment == 2 || alignment == 4)
        springs[n++] = rigid(vertical ? 3 : 1, 0, 0);
    // This natural length goes with the baseline flag: ucbxac and ucbxgrc switch the flag on for
    // the leaves of a row with the same alignment.
    if (alignment == 3 && !vertical) {
        ucbx_spring s = rigid(0, 0, 0);
        s.natural = -5;
        springs[n++] = s;
    }
    if (alignment == 4)
        springs[n++] = ucbx_spring{0x03, uint8_t(vertical ? 4 : 5), -2, 0, 0, 0};
    // A gap of -1 means that none was given. A column puts it in direction 0, a row in direction
    // 2.
    if (gap != -1)
        springs[n++] = unlimited(vertical ? 0 : 2, gap);
    return n;
}

// A missing orientation makes a row, and only an orientation given as 0 makes a column. The gap
// falls back to -1 and the alignment to 1.
ucbx_stack *ucbxac(ut_context *ctx, ucbx_stack *reference, int32_t mode, const ucbx_row_record *record)
{
    const bool vertical = (record->mask & 0x01) && record->orientation == 0;
    const int16_t gap = (record->mask & 0x02) ? record->gap : -1;
    const uint8_t alignment = (record->mask & 0x04) ? record->alignment : 1;
    ucbx_spring own[2] = {rigid(6, 10, 0), rigid(7, 10, 0)};
    own[0].mask = own[1].mask = 0x0F;
    ucbx_spring across[5];
    ucbx_description d{};
    d.mask = 0x01 | 0x02 | 0x20;
    d.type = vertical ? 2 : 3;
    d.spring_count = 2;
    d.springs = own;
    d.child_spring_count = ucbxacs(across, alignment, vertical, gap);
    d.child_springs = across;
    ucbx_stack *stack = ucbxtc(ctx, reference, mode, &d);
    if (!stack)
        return nullptr;
    for (int32_t i = 0; (record->mask & 0x08) && i < record->item_count; ++i) {
        const ucbx_item &item = record->items[i];
        if (item.kind != 0 || !(item.mask & 0x04) || !item.view)
            continue;
        ucbx_spring springs[3];
        int32_t n = 0;
        // An item has room for its height, width and gap springs. A height or width spring is
        // added only when the flag was given and is 0, so an item that leaves the field out gets
        // none.
        if ((item.mask & 0x10) && item.fixed_height == 0)
            springs[n++] = unlimited(5, -2);
        if ((item.mask & 0x08) && item.fixed_width == 0)
            springs[n++] = unlimited(4, -2);
        if (item.mask & 0x02)
            springs[n++] = unlimited(vertical ? 0 : 2, item.gap);
        // A leaf that cannot be made ends the loop, and the stack comes back with the children it
        // has so far.
        if (!append_leaf(ctx, stack, item.view, alignment == 3 && !vertical, springs, n))
            break;
    }
    return stack;
}

ucbx_stack *ucbxbc(ut_context *ctx, ucbx_stack *reference, int32_t mode, const ucbx_plain_record *record)
{
    const bool vertical = (record->mask & 0x01) && record->orientation == 0;
    ucbx_spring own[2] = {rigid(6, 0, 0x10), rigid(7, 0, 0x10)};
    ucbx_description d{};
    d.mask = 0x01 | 0x02;
    d.type = vertical ? 2 : 3;
    d.spring_count = 2;
    d.springs = own;
    ucbx_stack *stack = ucbxtc(ctx, reference, mode, &d);
    if (!stack)
        return nullptr;
    // The leaves get no springs of their own here. The first null view makes append_leaf fail,
    // which ends the loop and drops the views after it.
    for (int32_t i = 0; (record->mask & 0x04) && i < record->view_count; ++i)
        if (!append_leaf(ctx, stack, record->views[i], 0, nullptr, 0))
            break;
    return stack;
}

// A cell's view goes into two leaves: one in a row, under bands of dimension 2, and one in a
// column, under a band of dimension 1. Null comes back only when the grid stack itself cannot be
// made; a later failure returns the grid as far as it was built.
ucbx_stack *ucbxgrc(ut_context *ctx, ucbx_stack *reference, int32_t mode, const ucbx_grid_record *record)
{
    const ucbx_spring sides[2] = {rigid(2, 0, 0), rigid(3, 0, 0)};
    ucbx_stack *grid = band(ctx, reference, mode, 2, 0, nullptr, 0, sides, 2);
    if (!grid)
        return nullptr;
    void *memory = uiapcal(ctx, sizeof(grid_record));
    if (!memory)
        return grid;
    auto *g = new (memory) grid_record;
    g->rows = (record->mask & 0x02) ? record->row_count : 0;
    g->columns = (record->mask & 0x01) ? record->column_count : 0;
    if ((record->mask & 0x07) == 0x07 && g->rows > 0 && g->columns > 0) {
        // A cell takes two slots, row leaf first. With 2 rows and 3 columns there are 12 slots,
        // and row 1, column 2 has index 5 and slots 10 and 11.
        const size_t n = size_t(g->rows) * size_t(g->columns) * 2;
        g->cells = static_cast<ucbx_stack **>(uiapcal(ctx, n * sizeof(ucbx_stack *)));
        if (g->cells)
            std::memset(g->cells, 0, n * sizeof(ucbx_stack *));
    }
    // Once attached, the record belongs to the grid stack and goes with it. If that fails it is
    // destroyed here, and no rows or columns are built.
    if (ucbxtrs(ctx, grid, 2, 0, g, ctx, destroy_grid) != 0) {
        destroy_grid(ctx, g);
        return grid;
    }
    ucbx_stack *columns_band = band(ctx, grid, 1, 3, 1, nullptr, 0, nullptr, 0);
    if (!columns_band)
        return grid;
    // Gives null for an index past the given cells or a cell without a view. Its slots then stay
    // null, and ucbxgae answers 1 for that place.
    auto cell = [&](int32_t index) -> const ucbx_cell * {
        return g->cells && index < record->cell_count && (record->cells[index].mask & 0x01) &&
                       record->cells[index].view
                   ? &record->cells[index]
                   : nullptr;
    };
    for (int32_t r = 0; r < g->rows; ++r) {
        const ucbx_band &row = record->rows[r];
        const uint8_t alignment = (row.mask & 0x01) ? row.alignment : 1;
        ucbx_spring across[5];
        const int32_t n = ucbxacs(across, alignment, 0, -1);
        ucbx_spring gap = unlimited(0, row.spacing);
        ucbx_stack *line = band(ctx, grid, 1, 3, 2, &gap, (row.mask & 0x02) ? 1 : 0, across, n);
        if (!line)
            return grid;
        for (int32_t c = 0; c < g->columns; ++c) {
            const int32_t index = r * g->columns + c;
            const ucbx_cell *x = cell(index);
            if (!x)
                continue;
            ucbx_spring height = unlimited(5, -2);
            // The height spring is passed on only when the cell gives the flag as 0; otherwise the
            // count of 0 leaves it unused.
            const bool fixed = (x->mask & 0x04) && x->fixed_height == 0;
            g->cells[2 * index] = append_leaf(ctx, line, x->view, alignment == 3, &height, fixed ? 1 : 0);
        }
    }
    for (int32_t c = 0; c < g->columns; ++c) {
        const ucbx_band &column = record->columns[c];
        const uint8_t alignment = (column.mask & 0x01) ? column.alignment : 1;
        ucbx_spring across[5];
        const int32_t n = ucbxacs(across, alignment, 1, -1);
        ucbx_spring gap = unlimited(2, column.spacing);
        ucbx_description d{};
        d.mask = 0x01 | 0x20 | ((column.mask & 0x02) ? 0x02 : 0);
        d.type = 2;
        d.spring_count = 1;
        d.springs = &gap;
        d.child_spring_count = n;
        d.child_springs = across;
        ucbx_stack *stack = ucbxtc(ctx, columns_band, 1, &d);
        if (!stack)
            return grid;
        // Steps down one column of a table stored row by row: with 3 columns and 6 cells, column 1
        // visits the indexes 1 and 4.
        for (int32_t index = c; index < record->cell_count; index += g->columns) {
            const ucbx_cell *x = cell(index);
            if (!x)
                continue;
            ucbx_spring width = unlimited(4, -2);
            const bool fixed = (x->mask & 0x02) && x->fixed_width == 0;
            g->cells[2 * index + 1] = append_leaf(ctx, stack, x->view, 0, &width, fixed ? 1 : 0);
        }
    }
    return grid;
}

int32_t ucbxgae(ut_context *ctx, ucbx_stack *grid, int32_t row, int32_t column, const ucbx_description *description)
{
    auto *g = static_cast<grid_record *>(ucbxtgs(ctx, grid, 2, 0));
    // The kind is checked because the property holds an untyped pointer. The bounds matter for the
    // index: in a grid of 3 columns, row 0 with column 3 would otherwise land on row 1, column 0.
    if (!g || g->kind != 3 || !g->cells || row < 0 || column < 0 || row >= g->rows || column >= g->columns)
        return 1;
    const int32_t index = row * g->columns + column;
    ucbx_stack *in_row = g->cells[2 * index], *in_column = g->cells[2 * index + 1];
    if (!in_row || !in_column)
        return 1;
    ucbx_description springs = *description;
    springs.mask &= 0x02;
    // The same springs go to both leaves of the cell, as its view stands in a row and in a column.
    // If the row leaf fails, the column leaf is left unchanged.
    if (int32_t status = ucbxts(ctx, in_row, &springs))
        return status;
    return ucbxts(ctx, in_column, &springs);
}

}  // extern "C"
