// Clipping of lines and polygon edges to a rectangle, collecting the clipped vertices in a
// point list (vguwcl with 16-bit points and truncating intersections, vguw4c with 32-bit
// points and intersections rounded through vgunsc; vguwfr and vguw4f free the lists).
//
// A polygon is clipped edge by edge, the closing edge last, on one list: an accepted edge
// gives its start point and, when it leaves the rectangle, its exit point; an edge that is
// rejected while passing a corner gives that corner, once for the whole list, so the
// clipped outline follows the rectangle's border round the corner.
#include <utility>

#include "hasquel.h"

namespace {

enum : unsigned { above_ymax = 1, below_ymin = 2, beyond_xmax = 4, before_xmin = 8 };

template <typename Coord> struct bounds {
    Coord xmin, ymin, xmax, ymax;
};

template <typename Coord> unsigned region(Coord x, Coord y, const bounds<Coord> &b) {
    unsigned code = 0;
    if (y > b.ymax)
        code |= above_ymax;
    if (y < b.ymin)
        code |= below_ymin;
    if (x > b.xmax)
        code |= beyond_xmax;
    if (x < b.xmin)
        code |= before_xmin;
    return code;
}

// The corner that a rejected polygon edge passes, from the union of its end points' codes.
template <typename Coord> bool passed_corner(unsigned u, const bounds<Coord> &b, Coord *x, Coord *y) {
    struct row {
        unsigned sides;
        bool right, top;
    };
    static const row two_sides[] = {
        {above_ymax | beyond_xmax, true, true},
        {below_ymin | beyond_xmax, true, false},
        {below_ymin | before_xmin, false, false},
        {above_ymax | before_xmin, false, true},
    };
    static const row three_sides[] = {
        {above_ymax | below_ymin | before_xmin, false, false},
        {above_ymax | beyond_xmax | before_xmin, false, true},
        {above_ymax | below_ymin | beyond_xmax, true, true},
        {below_ymin | beyond_xmax | before_xmin, true, false},
    };
    const int count = __builtin_popcount(u);
    const row *found = nullptr;
    if (count == 2) {
        for (const row &r : two_sides)
            if (r.sides == u)
                found = &r;
    } else if (count > 2) {
        for (const row &r : three_sides)
            if ((u & r.sides) == r.sides) {
                found = &r;
                break;
            }
    }
    if (!found)
        return false;
    *x = found->right ? b.xmax : b.xmin;
    *y = found->top ? b.ymax : b.ymin;
    return true;
}

template <typename Node> Node *last_node(Node *head) {
    while (head->next)
        head = head->next;
    return head;
}

template <typename Node, typename Coord> bool holds(Node *head, Coord x, Coord y) {
    for (Node *n = head; n; n = n->next)
        if (n->used && n->x == x && n->y == y)
            return true;
    return false;
}

// Stores the point in the empty head, or in a new node after the last one; a point whose
// node cannot be allocated is dropped.
template <typename Node, typename Coord> void emit(Node *head, graphics_context *ctx, Coord x, Coord y) {
    Node *last = last_node(head);
    if (last->used) {
        void *block = nullptr;
        if (ctx->allocate(ctx->user_data, &block, sizeof(Node)) != 0 || !block)
            return;
        Node *n = static_cast<Node *>(block);
        n->next = nullptr;
        last->next = n;
        last = n;
    }
    last->x = x;
    last->y = y;
    last->used = 1;
}

// Intersection terms: `other` + distance * delta_other / delta_axis.
struct truncating {
    static int32_t term(int32_t delta_other, int32_t distance, int32_t delta_axis) {
        // Formed in 64 bits: view coordinates far outside the window would overflow a
        // 32-bit product and put the intersection anywhere.
        return static_cast<int32_t>(int64_t{distance} * delta_other / delta_axis);
    }
};
struct rounding {
    static int32_t term(int32_t delta_other, int32_t distance, int32_t delta_axis) {
        int32_t r = 0;
        vgunsc(delta_other, distance, delta_axis, 0, &r);
        return r;
    }
};

int32_t wrap_sub(int64_t a, int64_t b) { return static_cast<int32_t>(static_cast<uint32_t>(a - b)); }
int32_t wrap_add(int64_t a, int64_t b) { return static_cast<int32_t>(static_cast<uint32_t>(a + b)); }

template <typename Arith, typename Node, typename Coord>
void clip(int32_t x1, int32_t y1, int32_t x2, int32_t y2, const bounds<Coord> &b, Node *head,
          graphics_context *ctx, int line_flag) {
    const bounds<int32_t> wide{b.xmin, b.ymin, b.xmax, b.ymax};
    bool exchanged = false;
    // The corner of a rejected edge comes from the codes of its end points as given: once a
    // pass has moved an end onto a border, its code no longer shows the side it came from,
    // and an edge that passes a corner outside the rectangle would lose that corner.
    const unsigned passed = region(x1, y1, wide) | region(x2, y2, wide);
    // Each end point needs at most two moves; a pass budget keeps arithmetic that wrapped
    // on extreme coordinates from circling.
    for (int passes = 0; passes < 8; ++passes) {
        unsigned c1 = region(x1, y1, wide), c2 = region(x2, y2, wide);
        if (c1 & c2) {
            Coord cx, cy;
            if (!line_flag && passed_corner(passed, b, &cx, &cy) && !holds(head, cx, cy))
                emit(head, ctx, cx, cy);
            return;
        }
        if (c1 == 0 && c2 == 0) {
            if (exchanged || line_flag == 1) {
                Node *last = last_node(head);
                if (!(last->used && last->x == static_cast<Coord>(x2) && last->y == static_cast<Coord>(y2)))
                    emit(head, ctx, static_cast<Coord>(x2), static_cast<Coord>(y2));
            }
            emit(head, ctx, static_cast<Coord>(x1), static_cast<Coord>(y1));
            return;
        }
        exchanged = c1 == 0;
        if (exchanged) {
            std::swap(x1, x2);
            std::swap(y1, y2);
            std::swap(c1, c2);
        }
        if (c1 & (above_ymax | below_ymin)) {
            const int32_t edge = (c1 & above_ymax) ? wide.ymax : wide.ymin;
            x1 = wrap_add(x1, Arith::term(wrap_sub(x2, x1), wrap_sub(edge, y1), wrap_sub(y2, y1)));
            y1 = edge;
        } else {
            const int32_t edge = (c1 & beyond_xmax) ? wide.xmax : wide.xmin;
            y1 = wrap_add(y1, Arith::term(wrap_sub(y2, y1), wrap_sub(edge, x1), wrap_sub(x2, x1)));
            x1 = edge;
        }
    }
}

template <typename Node> void free_list(graphics_context *ctx, Node *head) {
    while (head) {
        Node *next = head->next;
        ctx->release(ctx->user_data, head);
        head = next;
    }
}

} // namespace

void vguwcl(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int16_t xmin, int16_t ymin, int16_t xmax,
            int16_t ymax, vgu_point_node *head, graphics_context *ctx, int line_flag) {
    clip<truncating>(x1, y1, x2, y2, bounds<int16_t>{xmin, ymin, xmax, ymax}, head, ctx, line_flag);
}

void vguw4c(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t xmin, int32_t ymin, int32_t xmax,
            int32_t ymax, vgu_point_node32 *head, graphics_context *ctx, int line_flag) {
    clip<rounding>(x1, y1, x2, y2, bounds<int32_t>{xmin, ymin, xmax, ymax}, head, ctx, line_flag);
}

void vguwfr(graphics_context *ctx, vgu_point_node *head) { free_list(ctx, head); }
void vguw4f(graphics_context *ctx, vgu_point_node32 *head) { free_list(ctx, head); }
