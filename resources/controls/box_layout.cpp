// The box's layout engine over its stack tree. Springs resolve into length ranges; the measure
// pass finds every stack's natural size bottom-up; the space distribution shares a surplus or a
// lack among the entries of one axis by their elasticity, serving the entries with the least
// room first; the arrange pass fits a stack into a given size and places the views of its
// leaves; the positioning pass places every view from the stored layout. A stack that cannot
// fit raises the size request 36853 to the box's owner.
//
// Entry points: ucbxprl, ucbxpre, ucbxpgl, ucbxpge; the passes of box_internal.h.
#include <algorithm>
#include <cstring>

#include "box_internal.h"
#include "core.h"

namespace {

// Works as an absorbing value in the sums of maxima and as "room without end" in the distribution,
// so it is compared for equality before any arithmetic uses it.
constexpr int32_t kUnlimited = 0xFFFF;
// Returned by distribute in place of a rest; measure and arrange turn it into status 12.
constexpr int32_t kNoMemory = 32767;
// A main axis needs a gap before each child, the child itself and one end gap, so 16 children give
// 2 * 16 + 1 = 33 entries without an allocation.
constexpr int kLocalEntries = 33;

// The first three members index the eight spring slots; flag is the bit of the stack's dimension
// that says the axis is managed.
struct axis_directions {
    int before, size, after, flag;
};

// Axis 0 is x and axis 1 is y. Slots 6 and 7 are missing here because they are the stack's own
// start and end gaps, which follow its main axis.
axis_directions directions_of(int axis)
{
    return axis == 0 ? axis_directions{2, 4, 3, 1} : axis_directions{0, 5, 1, 2};
}

// Type 2 runs along y and other containers along x; leaves (type 1) are handled before this is
// asked.
int main_axis(const ucbx_stack *stack)
{
    return stack->type == 2 ? 1 : 0;
}

// Returns a reference so that the passes can write a length or a position through the same
// axis-neutral code that reads it.
int16_t &length_of(ucbx_stack *stack, int axis)
{
    return axis == 0 ? stack->width : stack->height;
}

int16_t &position_of(ucbx_stack *stack, int axis)
{
    return axis == 0 ? stack->x : stack->y;
}

// A leaf's length on an axis: the view's outer width, or its outer height less the baseline.
int32_t leaf_length(ut_context *ctx, ucbx_stack *leaf, int axis)
{
    if (!leaf->view)
        return 0;
    // Both start at zero because a failed size query leaves them untouched.
    int16_t width = 0, height = 0;
    ucbxzOuterSize(ctx, leaf->view, &width, &height);
    // The baseline taken off here is added back when the view is sized: an outer height of 20 with
    // baseline 4 is laid out as 16 and placed as 20 again.
    return axis == 0 ? width : height - leaf->baseline;
}

// Takes 64 bits so that the sum itself cannot overflow before it is cut to the 16-bit range in
// which lengths are stored.
int32_t clamp16(int64_t value)
{
    return int32_t(std::clamp<int64_t>(value, -32768, 32767));
}

// One unlimited part makes the whole row unlimited. Finite sums are capped at the same value, so
// 40000 + 30000 also becomes unlimited.
int32_t add_maxima(int32_t a, int32_t b)
{
    if (a == kUnlimited || b == kUnlimited)
        return kUnlimited;
    return std::min(a + b, kUnlimited);
}

// Adds up ranges that lie one after another on an axis. The elasticity is a mean weighted by
// natural length: 10 pixels at 100 and 30 pixels at 20 give (1000 + 600) / 40 = 40.
struct sums {
    int32_t minimum = 0, natural = 0, maximum = 0;
    double weighted = 0;
    void add(const ucbx_range &r)
    {
        minimum = clamp16(int64_t(minimum) + r.minimum);
        natural = clamp16(int64_t(natural) + r.natural);
        maximum = add_maxima(maximum, r.maximum);
        weighted += double(r.elasticity) * r.natural;
    }
    // A row without natural length has no weights, so its elasticity is 0 rather than a division
    // by zero.
    int32_t elasticity() const { return natural ? int32_t(weighted / natural) : 0; }
};

// Two neighbouring gaps are one space: both found give the stricter bounds and the means.
bool merge(const ucbx_range &earlier, bool earlier_found, const ucbx_range &later, bool later_found,
           ucbx_range *out)
{
    // The gaps overlap instead of adding up: 2..10 with natural 4 and 5..20 with natural 8 give
    // 5..10 with natural 6, not 12.
    if (earlier_found && later_found) {
        out->minimum = std::max(earlier.minimum, later.minimum);
        out->maximum = std::min(earlier.maximum, later.maximum);
        out->natural = (earlier.natural + later.natural) / 2;
        out->elasticity = (earlier.elasticity + later.elasticity) / 2;
        return true;
    }
    *out = earlier_found ? earlier : later;
    // With neither found the output is the later range, which ucbxzResolve has zeroed for a gap,
    // so an unset gap takes no space.
    return earlier_found || later_found;
}

// One piece of an axis during distribution, either a gap or a child's size; current starts at the
// natural length and is moved towards a bound.
struct entry {
    int32_t minimum, natural, maximum, current, elasticity;
};

// Entry storage that stays on the stack for few children and otherwise comes from the context's
// allocator; the destructor frees it on every return path of the arrange pass.
struct work_list {
    ut_context *ctx;
    entry local[kLocalEntries];
    entry *entries = local;
    explicit work_list(ut_context *c) : ctx(c) {}
    bool reserve(size_t n)
    {
        if (n <= kLocalEntries)
            return true;
        // On failure entries becomes null, which the destructor tests for before freeing.
        entries = static_cast<entry *>(uiapcal(ctx, n * sizeof(entry)));
        return entries != nullptr;
    }
    ~work_list()
    {
        if (entries != local && entries)
            uiapcfr(ctx, entries);
    }
};

entry entry_of(const ucbx_range &r)
{
    return entry{r.minimum, r.natural, r.maximum, r.natural, r.elasticity};
}

// The room an entry would still have after taking its share. For a lack the share is negative:
// current 50, minimum 30 and share -5 leave 15. A result below zero means that the share does not
// fit.
int16_t room_of(const entry &e, int32_t amount, int64_t share)
{
    if (amount < 0)
        return int16_t(clamp16(int64_t(e.current) - e.minimum + share));
    // The largest 16-bit value sorts unlimited entries to the end, where they can take what the
    // bounded ones could not.
    if (e.maximum == kUnlimited)
        return 32767;
    return int16_t(clamp16(int64_t(e.maximum) - e.current - share));
}

// The sort moves indexes and looks the rooms up through the context, so the entries keep their
// order along the axis.
int compare_rooms(void *context, const void *a, const void *b)
{
    const int16_t *rooms = static_cast<const int16_t *>(context);
    const int16_t ra = rooms[*static_cast<const int32_t *>(a)], rb = rooms[*static_cast<const int32_t *>(b)];
    return ra < rb ? -1 : ra > rb ? 1 : 0;
}

// Shares the amount among the entries (negative for a lack); what did not fit is the result,
// 32767 when the work lists could not be had.
int32_t distribute(ut_context *ctx, entry *e, int n, int32_t amount)
{
    if (amount == 0 || n <= 0)
        return amount;
    int64_t factor_local[32];
    int16_t room_local[32];
    int32_t order_local[32];
    int64_t *factor = factor_local;
    int16_t *room = room_local;
    int32_t *order = order_local;
    void *block = nullptr;
    if (n > 32) {
        // One block holds all three arrays, widest type first, so that each array starts suitably
        // aligned.
        block = uiapcal(ctx, size_t(n) * (sizeof(int64_t) + sizeof(int16_t) + sizeof(int32_t)));
        if (!block)
            return kNoMemory;
        factor = static_cast<int64_t *>(block);
        order = reinterpret_cast<int32_t *>(factor + n);
        room = reinterpret_cast<int16_t *>(order + n);
    }
    int64_t total = 0;
    for (int i = 0; i < n; ++i) {
        // Long and elastic entries take more. Both factors count as at least 1, so entries of zero
        // length or elasticity still take part and total cannot be zero below.
        factor[i] = int64_t(e[i].current < 2 ? 1 : e[i].current) * (e[i].elasticity < 2 ? 1 : e[i].elasticity);
        total += factor[i];
    }
    for (int i = 0; i < n; ++i) {
        // A provisional share of the whole amount, used just to find the serving order; the loop
        // below computes the real shares again.
        room[i] = room_of(e[i], amount, factor[i] * amount / total);
        order[i] = i;
    }
    core_sort(order, size_t(n), sizeof(int32_t), compare_rooms, room);
    // Tight entries go first so that what they cannot take is spread over those still to come.
    // With a surplus of 30, A at 10 (maximum 15) and B at 20 (unlimited), equally elastic, have
    // shares of 10 and 20. A stops at 15 and takes 5, then B gets the remaining 25 and ends at 45.
    for (int k = 0; k < n && amount != 0; ++k) {
        entry &x = e[order[k]];
        const int64_t f = factor[order[k]];
        // Amount and total both shrink with each entry served, so the last entry's factor equals
        // total and its share is the full remainder. Rounding losses therefore end up there.
        const int32_t share = total ? int32_t(int64_t(amount) * f / total) : 0;
        // The room is taken again because the share may have grown since the sort.
        const int16_t r = room_of(x, amount, share);
        if (amount < 0) {
            if (r < 1) {
                // the entry gives all it has down to its minimum; the lack left shrinks by that
                amount += x.current - x.minimum;
                x.current = x.minimum;
            } else {
                x.current += share;
                amount -= share;
            }
        } else if (r > 0) {
            x.current += share;
            amount -= share;
        } else {
            // The entry is filled up to its maximum, and just that part leaves the surplus.
            amount -= x.maximum - x.current;
            x.current = x.maximum;
        }
        // Has to follow every entry, also one stopped at a bound, or the later shares would be
        // divided by a total that is too large.
        total -= f;
    }
    if (block)
        uiapcfr(ctx, block);
    // Zero when everything fitted; otherwise positive for surplus nobody could take and negative
    // for a lack nobody could cover.
    return amount;
}

// The children of a stack that take part on an axis.
template <typename F> void for_children(ucbx_stack *stack, int flag, F f)
{
    for (ucbx_stack *child = stack->first; child; child = child->next)
        if (child->dimension & flag)
            f(child);
}

// The main-axis entries: merged start gap, then per child its merged gap before and its size,
// then the merged end gap.
int build_main(ut_context *ctx, ucbx_stack *stack, int axis, entry *out)
{
    const axis_directions d = directions_of(axis);
    ucbx_range gap, next;
    bool found = ucbxzResolve(ctx, stack, 6, &gap);
    int n = 0;
    // Each child's gap after is kept in gap and merged with the next child's gap before, so two
    // neighbours share one entry. Three children give seven entries, with the sizes at the odd
    // indexes.
    for_children(stack, d.flag, [&](ucbx_stack *child) {
        bool before = ucbxzResolve(ctx, child, d.before, &next);
        ucbx_range merged;
        merge(gap, found, next, before, &merged);
        out[n++] = entry_of(merged);
        ucbx_range size;
        // The result can be ignored for a size, since the range is filled from the content when no
        // spring exists.
        ucbxzResolve(ctx, child, d.size, &size);
        out[n++] = entry_of(size);
        found = ucbxzResolve(ctx, child, d.after, &gap);
    });
    bool end = ucbxzResolve(ctx, stack, 7, &next);
    ucbx_range merged;
    merge(gap, found, next, end, &merged);
    out[n++] = entry_of(merged);
    return n;
}

// Counts children that skip the axis too, which makes the count an upper bound for the entries of
// build_main.
int count_children(const ucbx_stack *stack)
{
    int n = 0;
    for (const ucbx_stack *child = stack->first; child; child = child->next)
        ++n;
    return n;
}

void raise_size_request(ut_context *ctx, ucbx_stack *stack, int32_t width, int32_t height, int32_t wanted_width,
                        int32_t wanted_height)
{
    // A tree without a box has no owner to ask, so its misfit passes silently.
    if (!stack->box)
        return;
    ui_event event{};
    event.word[0] = UCBX_SIZE_REQUEST;
    event.word[1] = reinterpret_cast<uintptr_t>(stack->box);
    event.word[2] = uint16_t(width);
    event.word[3] = uint16_t(height);
    event.word[4] = uint16_t(wanted_width ? wanted_width : width);
    // A wanted length of 0 marks an axis that fitted; the given length is reported for it instead.
    event.word[5] = uint16_t(wanted_height ? wanted_height : height);
    uivrce(ctx, stack->box, &event);
}

// The origin is that of the parent stack; the leaf's own stored position is added here.
void place_leaf(ut_context *ctx, ucbx_stack *leaf, int32_t x0, int32_t y0)
{
    if (!leaf->view || !(leaf->dimension & 3))
        return;
    ui_view_attrs place{};
    place.mask = UIVA_POSITION | UIVA_SIZE;
    // The current geometry is read first so that an axis the leaf does not manage is written back
    // unchanged.
    if (uivwg(ctx, leaf->view, &place) != 0)
        return;
    if (leaf->dimension & 1) {
        int32_t x = x0 + leaf->x;
        ucbx_box *box = ucbxzBox(leaf);
        if (box && (box->flags & BOX_MIRRORED))
            x = box->laid_width - leaf->width - x;
        // Mirroring happens just on the way to the view, and the stored layout stays unmirrored.
        // In a laid width of 100, a leaf 30 wide at x 10 goes to 100 - 30 - 10 = 60.
        place.x = int16_t(x);
        place.width = leaf->width;
    }
    if (leaf->dimension & 2) {
        // The view starts above the laid-out position by the baseline and is taller by the same
        // amount, so its bottom edge stays where the layout put it.
        place.y = int16_t(y0 + leaf->y - leaf->baseline);
        place.height = int16_t(leaf->height + leaf->baseline);
    }
    place.mask = UIVA_POSITION | UIVA_SIZE;
    uivws(ctx, leaf->view, &place);
}

}  // namespace

ucbx_box *ucbxzBox(ucbx_stack *stack)
{
    return stack && stack->box ? static_cast<ucbx_box *>(uivrgi(stack->box)) : nullptr;
}

// Leaves both outputs alone when the query fails, so callers must set them beforehand.
void ucbxzOuterSize(ut_context *ctx, ui_view *view, int16_t *width, int16_t *height)
{
    ui_view_attrs size{};
    size.mask = UIVA_SIZE;
    if (uivwg(ctx, view, &size) == 0) {
        *width = size.width;
        *height = size.height;
    }
}

bool ucbxzResolve(ut_context *ctx, ucbx_stack *stack, int direction, ucbx_range *range)
{
    const ucbx_spring *spring = nullptr;
    // The stack's own spring wins over the default its parent holds for children; a mask of zero
    // marks an unset slot.
    if (stack->springs && stack->springs[direction].mask)
        spring = &stack->springs[direction];
    else if (stack->parent && stack->parent->child_springs && stack->parent->child_springs[direction].mask)
        spring = &stack->parent->child_springs[direction];
    if (spring) {
        int16_t natural = 0, shrink = 0, stretch = 0;
        ucbxpgl(ctx, spring->natural, stack, direction, 1, &natural);
        ucbxpgl(ctx, spring->shrink, stack, direction, 0, &shrink);
        ucbxpgl(ctx, spring->stretch, stack, direction, 2, &stretch);
        range->natural = natural;
        // A shrink of -1, or one larger than the natural length, lets the range go down to 0.
        // Natural 40 with shrink 10 and stretch 20 resolves to 30..60.
        range->minimum = (shrink == -1 || shrink > natural) ? 0 : natural - shrink;
        range->maximum = (natural == -1 || stretch == -1) ? kUnlimited : std::min(natural + stretch, kUnlimited);
        range->elasticity = spring->elasticity;
        return true;
    }
    // Without a spring a size comes from the content: a leaf is rigid at its view's length, while
    // a nested stack offers the range from its own measure pass, which must have run already.
    if (direction == 4 || direction == 5) {
        const int axis = direction == 4 ? 0 : 1;
        if (stack->type == 1) {
            const int32_t length = leaf_length(ctx, stack, axis);
            *range = ucbx_range{length, length, length, 0};
        } else {
            *range = stack->measured[axis];
        }
    } else {
        *range = ucbx_range{};
    }
    return false;
}

int32_t ucbxzMeasure(ut_context *ctx, ucbx_stack *stack)
{
    if (stack->type == 1) {
        if (stack->dimension & 1)
            stack->width = int16_t(leaf_length(ctx, stack, 0));
        if (stack->dimension & 2)
            stack->height = int16_t(leaf_length(ctx, stack, 1));
        return 0;
    }
    // Children come first because the sums below read their measured ranges through ucbxzResolve.
    for (ucbx_stack *child = stack->first; child; child = child->next)
        if (int32_t status = ucbxzMeasure(ctx, child))
            return status;
    const int main = main_axis(stack), cross = 1 - main;
    const axis_directions m = directions_of(main), c = directions_of(cross);
    if (stack->dimension & m.flag) {
        sums total;
        ucbx_range gap, next;
        bool found = ucbxzResolve(ctx, stack, 6, &gap);
        // Walks gaps and sizes in the same order as build_main, but just sums them.
        for_children(stack, m.flag, [&](ucbx_stack *child) {
            bool before = ucbxzResolve(ctx, child, m.before, &next);
            ucbx_range merged;
            merge(gap, found, next, before, &merged);
            total.add(merged);
            ucbx_range size;
            ucbxzResolve(ctx, child, m.size, &size);
            // Taken after the gap and before the size is added, so the natural sum so far is where
            // the child starts.
            position_of(child, main) = int16_t(total.natural);
            length_of(child, main) = int16_t(size.natural);
            total.add(size);
            found = ucbxzResolve(ctx, child, m.after, &gap);
        });
        bool end = ucbxzResolve(ctx, stack, 7, &next);
        ucbx_range merged;
        merge(gap, found, next, end, &merged);
        total.add(merged);
        stack->measured[main] = ucbx_range{total.minimum, total.natural, total.maximum, total.elasticity()};
    }
    if (stack->dimension & c.flag) {
        // On the cross axis children lie side by side, so the stack needs the largest minimum and
        // natural length and may not exceed the smallest maximum.
        int32_t minimum = 0, maximum = kUnlimited, natural = 0, elasticities = 0, count = 0;
        for_children(stack, c.flag, [&](ucbx_stack *child) {
            sums child_total;
            for (int d : {c.before, c.size, c.after}) {
                ucbx_range r;
                ucbxzResolve(ctx, child, d, &r);
                child_total.add(r);
            }
            minimum = std::max(minimum, child_total.minimum);
            if (child_total.maximum != kUnlimited)
                maximum = std::min(maximum, child_total.maximum);
            natural = std::max(natural, child_total.natural);
            elasticities += child_total.elasticity();
            ++count;
        });
        // No single length suits all children, for example when one needs at least 50 and another
        // allows at most 40; the measure fails with status 1.
        if (maximum != kUnlimited && maximum < minimum)
            return 1;
        // The widest child's natural length may lie beyond another child's maximum, so it is
        // pulled back into the common range.
        natural = std::max(std::min(natural, maximum), minimum);
        stack->measured[cross] = ucbx_range{minimum, natural, maximum, count ? elasticities / count : 0};
        int32_t status = 0;
        for_children(stack, c.flag, [&](ucbx_stack *child) {
            // The walk cannot be left early, so after a failure the remaining children are passed
            // over.
            if (status)
                return;
            entry e[3];
            int32_t sum = 0;
            const int d[3] = {c.before, c.size, c.after};
            for (int i = 0; i < 3; ++i) {
                ucbx_range r;
                ucbxzResolve(ctx, child, d[i], &r);
                e[i] = entry_of(r);
                sum += r.natural;
            }
            // Every child has to fill the common cross length with its two gaps and its size; a
            // rest is an error here, unlike in the arrange pass.
            const int32_t rest = distribute(ctx, e, 3, natural - sum);
            if (rest) {
                status = rest == kNoMemory ? 12 : 1;
                return;
            }
            position_of(child, cross) = int16_t(e[0].current);
            // A child whose cross length changed is arranged again so that its own contents follow
            // the new length; on the other axis it keeps the length it has.
            if (e[1].current != length_of(child, cross)) {
                const int32_t w = cross == 0 ? e[1].current : child->width;
                const int32_t h = cross == 1 ? e[1].current : child->height;
                // a nested arrange keeps its own flags on the axes it does not manage
                length_of(child, cross) = int16_t(e[1].current);
                status = ucbxzArrange(ctx, child, child->x, child->y, w, h, 1);
            }
        });
        if (status)
            return status;
    }
    // The natural size becomes the stack's current size until an arrange gives it another one.
    if (stack->dimension & 1)
        stack->width = int16_t(stack->measured[0].natural);
    if (stack->dimension & 2)
        stack->height = int16_t(stack->measured[1].natural);
    return 0;
}

int32_t ucbxzArrange(ut_context *ctx, ucbx_stack *stack, int32_t x0, int32_t y0, int32_t width, int32_t height,
                     int nested)
{
    if (stack->dimension & 1)
        stack->width = int16_t(width);
    if (stack->dimension & 2)
        stack->height = int16_t(height);
    if (stack->type == 1) {
        // A nested call ends here for a leaf: the new length is recorded but its view is not
        // resized.
        if (nested || !stack->view)
            return 0;
        ui_view_attrs size{};
        size.mask = UIVA_SIZE;
        // The present size is needed just when one axis is not managed and must keep its length.
        if ((stack->dimension & 3) != 3)
            uivwg(ctx, stack->view, &size);
        if (stack->dimension & 1)
            size.width = int16_t(width);
        if (stack->dimension & 2)
            size.height = int16_t(height + stack->baseline);
        size.mask = UIVA_SIZE;
        return uivws(ctx, stack->view, &size);
    }
    const int main = main_axis(stack), cross = 1 - main;
    const axis_directions m = directions_of(main), c = directions_of(cross);
    const int32_t main_length = main == 0 ? width : height, cross_length = cross == 0 ? width : height;
    int32_t main_rest = 0, cross_rest = 0;
    bool cross_short = false;
    if (stack->dimension & m.flag) {
        work_list list(ctx);
        // Sized before build_main runs, since that writes its entries without checking a bound.
        if (!list.reserve(size_t(std::max(2 * count_children(stack) + 1, 3))))
            return 12;
        const int n = build_main(ctx, stack, main, list.entries);
        int32_t sum = 0;
        for (int i = 0; i < n; ++i)
            sum += list.entries[i].natural;
        // Positive when the stack is longer than the natural lengths together, negative when it is
        // shorter.
        main_rest = distribute(ctx, list.entries, n, main_length - sum);
        if (main_rest == kNoMemory)
            return 12;
        int32_t offset = 0, i = 0;
        for_children(stack, m.flag, [&](ucbx_stack *child) {
            // The entries alternate between gap and size: gap 5, size 40, gap 10, size 20 put the
            // children at 5 and 55. The end gap needs no position.
            position_of(child, main) = int16_t(offset + list.entries[i].current);
            length_of(child, main) = int16_t(list.entries[i + 1].current);
            offset = position_of(child, main) + length_of(child, main);
            i += 2;
        });
    }
    if (stack->dimension & c.flag) {
        int32_t status = 0;
        for_children(stack, c.flag, [&](ucbx_stack *child) {
            entry e[3];
            int32_t sum = 0;
            const int d[3] = {c.before, c.size, c.after};
            for (int i = 0; i < 3; ++i) {
                ucbx_range r;
                ucbxzResolve(ctx, child, d[i], &r);
                e[i] = entry_of(r);
                sum += r.natural;
            }
            const int32_t rest = distribute(ctx, e, 3, cross_length - sum);
            if (rest == kNoMemory) {
                status = 12;
                return;
            }
            // A misfit does not stop the pass: the child keeps what could be reached, and the
            // box's owner is told at the end.
            if (rest) {
                cross_rest = rest;
                cross_short = true;
            }
            position_of(child, cross) = int16_t(e[0].current);
            length_of(child, cross) = int16_t(e[1].current);
        });
        if (status)
            return status;
    }
    // Runs after both axes are settled, because nested stacks are arranged in the sizes just
    // stored in the children. Positions are relative to the parent, so the origin grows on the way
    // down.
    for (ucbx_stack *child = stack->first; child; child = child->next) {
        if (child->type == 1) {
            place_leaf(ctx, child, x0, y0);
        } else if (int32_t status = ucbxzArrange(ctx, child, x0 + child->x, y0 + child->y, child->width,
                                                 child->height, nested)) {
            return status;
        }
    }
    if (main_rest || cross_short) {
        int32_t wanted_width = 0, wanted_height = 0;
        // The rest is subtracted from the given length: a lack of 20 in a width of 100 (rest -20)
        // asks for 120, and an unused surplus of 15 asks for 85.
        if (main_rest)
            (main == 1 ? wanted_height : wanted_width) = (main == 1 ? height : width) - main_rest;
        if (cross_short)
            (cross == 0 ? wanted_width : wanted_height) = (cross == 0 ? width : height) - cross_rest;
        raise_size_request(ctx, stack, width, height, wanted_width, wanted_height);
    }
    return 0;
}

void ucbxzPosition(ut_context *ctx, ucbx_stack *stack, int32_t x0, int32_t y0)
{
    if (stack->type == 1) {
        // place_leaf adds the leaf's stored position, so it is taken off first and a leaf passed
        // in directly lands exactly at the origin.
        place_leaf(ctx, stack, x0 - stack->x, y0 - stack->y);
        return;
    }
    for (ucbx_stack *child = stack->first; child; child = child->next) {
        if (child->type == 1)
            place_leaf(ctx, child, x0, y0);
        else
            ucbxzPosition(ctx, child, x0 + child->x, y0 + child->y);
    }
}

extern "C" {

int32_t ucbxprl(ut_context *ctx, ui_view *box_view, int32_t code, ucbx_length_fn callback)
{
    auto *box = static_cast<ucbx_box *>(uivrgi(box_view));
    // Codes map backwards onto the table: -101 is slot 0 and -200 is slot 99. Anything else gives
    // 17.
    if (!box || code > -101 || code < -200)
        return 17;
    if (!box->lengths) {
        box->lengths = static_cast<ucbx_length_fn *>(uiapcal(ctx, 100 * sizeof(ucbx_length_fn)));
        if (!box->lengths)
            return 12;
        // ucbxpgl tests a slot for null before calling it, so unregistered codes must read as
        // null. The table is made on the first registration and kept for later ones.
        std::fill(box->lengths, box->lengths + 100, nullptr);
    }
    box->lengths[-101 - code] = callback;
    return 0;
}

int32_t ucbxpre(ut_context *ctx, ui_view *box_view, int32_t code, ucbx_elasticity_fn callback)
{
    auto *box = static_cast<ucbx_box *>(uivrgi(box_view));
    // Here -61 is slot 0 and -120 is slot 59.
    if (!box || code > -61 || code < -120)
        return 17;
    if (!box->elasticities) {
        box->elasticities = static_cast<ucbx_elasticity_fn *>(uiapcal(ctx, 60 * sizeof(ucbx_elasticity_fn)));
        if (!box->elasticities)
            return 12;
        std::fill(box->elasticities, box->elasticities + 60, nullptr);
    }
    box->elasticities[-61 - code] = callback;
    return 0;
}

int32_t ucbxpgl(ut_context *ctx, int32_t code, ucbx_stack *stack, int32_t direction, int32_t which, int16_t *length)
{
    // Plain lengths pass through, and so does -1, which ucbxzResolve reads as no limit.
    if (code >= -1) {
        *length = int16_t(code);
        return 0;
    }
    *length = 0;
    if (code >= -6) {
        // Codes -2 to -6 have a meaning just for the natural length of a size; for gaps, shrink
        // and stretch they give 0.
        if (which != 1 || (direction != 4 && direction != 5))
            return 0;
        const int axis = direction == 4 ? 0 : 1;
        ucbx_stack *parent = stack->parent;
        switch (code) {
        case -2:
            // A leaf is read afresh from its view and the result stored, while a container answers
            // with the length it was last given.
            if (stack->type == 1)
                length_of(stack, axis) = int16_t(leaf_length(ctx, stack, axis));
            *length = length_of(stack, axis);
            break;
        case -3: {
            int32_t widest = length_of(stack, axis);
            if (parent) {
                widest = -32768;
                // The stack itself is among the parent's children, so its own length counts too;
                // without a parent it is the sole candidate.
                for (ucbx_stack *s = parent->first; s; s = s->next)
                    widest = std::max<int32_t>(widest, length_of(s, axis));
            }
            *length = int16_t(widest);
            break;
        }
        case -4: {
            int32_t least = length_of(stack, axis);
            if (parent) {
                least = 32767;
                for (ucbx_stack *s = parent->first; s; s = s->next)
                    least = std::min<int32_t>(least, length_of(s, axis));
            }
            *length = int16_t(least);
            break;
        }
        case -5: {
            int32_t deepest = stack->baseline;
            if (parent) {
                // Starts at 0, so negative baselines among the siblings never show in the result.
                deepest = 0;
                for (ucbx_stack *s = parent->first; s; s = s->next)
                    deepest = std::max<int32_t>(deepest, s->baseline);
            }
            *length = int16_t(deepest);
            break;
        }
        default:
            // The length is taken once through code -2 and then kept, even if the view changes
            // size, until the slot is 0xFFFF again.
            if (stack->cached[axis] == 0xFFFF) {
                int16_t natural = 0;
                ucbxpgl(ctx, -2, stack, direction, 1, &natural);
                stack->cached[axis] = uint16_t(natural);
            }
            *length = int16_t(stack->cached[axis]);
            break;
        }
        return 0;
    }
    if (code < -200)
        return 17;
    ucbx_box *box = ucbxzBox(stack);
    // Codes -7 to -100, and codes without a registered callback, leave the length at 0 and still
    // report success.
    if (code <= -101 && box && box->lengths && box->lengths[-101 - code])
        *length = box->lengths[-101 - code](ctx, stack, direction, which);
    return 0;
}

int32_t ucbxpge(ut_context *ctx, int32_t value, ucbx_stack *stack, int32_t direction, int8_t *elasticity)
{
    if (value >= 0) {
        *elasticity = int8_t(value);
        return 0;
    }
    // Out of range gives 17 and leaves the output untouched, unlike the case below.
    if (value < -120)
        return 17;
    *elasticity = int8_t(value);
    ucbx_box *box = ucbxzBox(stack);
    // Without a callback to ask, the output holds the code itself and the status is 1.
    if (value > -61 || !box || !box->elasticities || !box->elasticities[-61 - value])
        return 1;
    *elasticity = box->elasticities[-61 - value](ctx, stack, direction);
    return 0;
}

}  // extern "C"
