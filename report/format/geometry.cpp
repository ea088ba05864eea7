// The geometric rules that placement shares: an object's extent from its anchor point and size,
// the size its sizing kinds give, whether it fits the room left in its container, where its
// anchor point lies on the enclosing object and how large that object must be to hold it, and
// the same questions for text turned by an angle (the graphics system's table sine and cosine).
// Coordinates are layout units (character cells in character mode), y growing downwards;
// percentage arithmetic truncates towards zero.
#include <algorithm>
#include <climits>
#include <cstdlib>

#include "format.h"
#include "hasquel.h"

namespace {

// Answers placement questions with plain arithmetic on extents, holding no state of its own. Each
// axis is worked out alone from an anchor code, which is a low edge, a high edge or otherwise a
// percentage, and a sizing kind that weighs content against design size. The upright and turned
// fits first test the anchor point, then measure the room around it, then apply the sizing kinds.
// A misfit is reported through bits in an output argument while the return value stays 0, so
// callers must read those bits before using a size or extent.
int32_t sized(uint16_t kind, int32_t content, int32_t design)
{
    switch (kind) {
    case SIZE_EXPAND: return std::max(content, design);
    case SIZE_CONTRACT: return std::min(content, design);
    case SIZE_FIXED: return design;
    default: return content;
    }
}

// Room from a point to the area's edges for an anchor code on one axis: low edge code, high
// edge code, or a percentage of the size.
int32_t room(uint16_t code, uint16_t low_code, uint16_t high_code, int32_t percent, int32_t at,
             int32_t low, int32_t high)
{
    // Percentages below 1 or from 100 up become edge codes, which keeps both divisors below
    // non-zero. Otherwise the smaller side decides: at 50 in an area from 0 to 400 with 25
    // percent, the far side allows 350 * 100 / 75 = 466 and the near side 50 * 100 / 25 = 200, so
    // the room is 200.
    if (code != low_code && code != high_code) {
        if (percent < 1)
            code = low_code;
        else if (percent >= 100)
            code = high_code;
        else
            return static_cast<int32_t>(std::min(static_cast<int64_t>(high - at) * 100 / (100 - percent),
                                                 static_cast<int64_t>(at - low) * 100 / percent));
    }
    return code == low_code ? high - at : at - low;
}

// The point on an extent for a parent-anchor code on one axis.
int32_t point(uint16_t code, uint16_t low_code, uint16_t high_code, int32_t percent, int32_t low,
              int32_t high, int32_t size)
{
    // The same folding of percentages into edges as in room, so the two agree on what 0 and 100
    // mean. With low 10, size 200 and 30 percent the point is 10 + 60 = 70.
    if (code != low_code && code != high_code) {
        if (percent < 1)
            code = low_code;
        else if (percent >= 100)
            code = high_code;
        else
            return low + static_cast<int32_t>(static_cast<int64_t>(percent) * size / 100);
    }
    return code == low_code ? low : high;
}

} // namespace

// Inverts the anchor: the point is known and the edges follow from it. The size is taken as given,
// so this does not test whether the result lies inside a container.
uint32_t obj_extent_from_anchor(run_context *, const fmt_lobj *object, int32_t x, int32_t y,
                                int32_t width, int32_t height, fmt_extent *out)
{
    out->empty = 0;
    switch (object->own_anchor[0]) {
    case EDGE_LEFT: out->x0 = x; out->x1 = x + width; break;
    case EDGE_RIGHT: out->x1 = x; out->x0 = x - width; break;
    default:
        // The product is formed in 64 bits before the division. For x 100, width 50 and 33 percent
        // the share is 16, giving 84 to 134; taking the far edge from the near one keeps the width
        // exact despite the truncation.
        out->x0 = x - static_cast<int32_t>(static_cast<int64_t>(width) * object->own_percent[0] / 100);
        out->x1 = out->x0 + width;
    }
    switch (object->own_anchor[1]) {
    case EDGE_TOP: out->y0 = y; out->y1 = y + height; break;
    case EDGE_BOTTOM: out->y1 = y; out->y0 = y - height; break;
    default:
        out->y0 = y - static_cast<int32_t>(static_cast<int64_t>(height) * object->own_percent[1] / 100);
        out->y1 = out->y0 + height;
    }
    return 0;
}

// Each axis follows its own kind. With content 120 and design 100, expand gives 120, contract 100,
// fixed 100 and any other kind 120; with content 80 they give 100, 80, 100 and 80.
uint32_t obj_apply_sizing(run_context *, const fmt_lobj *object, int32_t content_width,
                          int32_t content_height, int32_t *width, int32_t *height)
{
    *width = sized(object->horizontal, content_width, object->width);
    *height = sized(object->vertical, content_height, object->height);
    return 0;
}

// Computes the largest extent the object may take from this anchor point, not the extent its
// content needs. The content plays no part here.
uint32_t obj_fit_in_area(run_context *rc, const fmt_lobj *object, const fmt_extent *area, int32_t x,
                         int32_t y, uint8_t *misfit, fmt_extent *out)
{
    uint8_t bits = 0;
    // Both edges are inclusive: a point exactly on x1 passes here, whereas obj_fit_rotated rejects
    // it.
    if (x < area->x0 || x > area->x1)
        bits |= MISFIT_ACROSS;
    if (y < area->y0 || y > area->y1)
        bits |= MISFIT_DOWN;
    *misfit = bits;
    // On this early return the extent is left unwritten, so only the misfit bits are meaningful.
    if (bits)
        return 0;
    int32_t across = room(object->own_anchor[0], EDGE_LEFT, EDGE_RIGHT, object->own_percent[0], x,
                          area->x0, area->x1);
    int32_t down = room(object->own_anchor[1], EDGE_TOP, EDGE_BOTTOM, object->own_percent[1], y,
                        area->y0, area->y1);
    // A repeating frame skips the sizing kinds and is given all the room on both axes.
    if (object->kind != LOBJ_REPEATING_FRAME) {
        auto fit = [&](uint16_t kind, int32_t &size, int32_t design, uint8_t bit) {
            switch (kind) {
            // An expanding object keeps all the room, provided at least its design size is there.
            // With design 100, room 150 stays 150 and room 80 is a misfit.
            case SIZE_EXPAND:
                if (size < design)
                    bits |= bit;
                break;
            // Contracting cannot cause a misfit, because a small room simply becomes the size.
            case SIZE_CONTRACT: size = std::min(size, design); break;
            case SIZE_FIXED:
                if (size < design)
                    bits |= bit;
                size = design;
                break;
            default: break;
            }
        };
        fit(object->horizontal, across, object->width, MISFIT_ACROSS);
        fit(object->vertical, down, object->height, MISFIT_DOWN);
    }
    *misfit = bits;
    // Any misfit marks the extent empty and leaves its coordinates unwritten; without one,
    // obj_extent_from_anchor clears the mark and fills them in.
    out->empty = bits;
    if (!bits)
        obj_extent_from_anchor(rc, object, x, y, across, down, out);
    return 0;
}

uint32_t obj_anchor_point(run_context *, const fmt_lobj *parent, const fmt_lobj *child,
                          int32_t continuation, const fmt_extent *e, int32_t *x, int32_t *y)
{
    // An empty extent counts as size 0, so a percentage anchor lands on its low edge. Edge anchors
    // still read the stored coordinates.
    const int32_t width = e->empty ? 0 : e->x1 - e->x0;
    const int32_t height = e->empty ? 0 : e->y1 - e->y0;
    const uint16_t h = child->parent_anchor[0], v = child->parent_anchor[1];
    // The first placement honours the anchor code and adds the offset unconditionally; the
    // offset_ignored flags matter only on continuation pages.
    if (!continuation) {
        *x = point(h, EDGE_LEFT, EDGE_RIGHT, child->parent_percent[0], e->x0, e->x1, width) +
             child->parent_offset[0];
        *y = point(v, EDGE_TOP, EDGE_BOTTOM, child->parent_percent[1], e->y0, e->y1, height) +
             child->parent_offset[1];
        return 0;
    }
    // On a continuation page the child attaches to the side the enclosing object grows from.
    if (h == EDGE_LEFT || h == EDGE_RIGHT)
        *x = parent && parent->own_anchor[0] == EDGE_RIGHT ? e->x1 : e->x0;
    else
        *x = e->x0 + static_cast<int32_t>(static_cast<int64_t>(child->parent_percent[0]) * width / 100);
    if (v == EDGE_LEFT || v == EDGE_RIGHT)
        *y = e->y0 + static_cast<int32_t>(static_cast<int64_t>(child->parent_percent[1]) * height / 100);
    else
        *y = parent && parent->own_anchor[1] == EDGE_BOTTOM ? e->y1 : e->y0;
    if (!child->offset_ignored[0])
        *x += child->parent_offset[0];
    if (!child->offset_ignored[1])
        *y += child->parent_offset[1];
    return 0;
}

// Solves the placement backwards: given where the child lies, it finds the parent size that puts
// the child's anchor point at x, y and still holds the child. The offset is taken off the point
// first, since it was added to the parent's own anchor position.
uint32_t obj_needed_parent_size(run_context *, const fmt_lobj *child, int32_t x, int32_t y,
                                const fmt_extent *b, const fmt_extent *c, const fmt_extent *p,
                                int32_t *width, int32_t *height)
{
    // An empty child asks for no room, and its coordinates are not read.
    if (b->empty) {
        *width = *height = 0;
        return 0;
    }
    // The gaps between the extents c and p on the four sides, added below to the size the child
    // itself needs.
    const int64_t dl = p->x0 - c->x0, dr = c->x1 - p->x1, dt = p->y0 - c->y0, db = c->y1 - p->y1;
    const int64_t ox = child->parent_offset[0], oy = child->parent_offset[1];
    auto across = [&](uint16_t code, int32_t percent) -> int64_t {
        if (code != EDGE_LEFT && code != EDGE_RIGHT) {
            // With a percentage, both sides of the anchor must be held and the larger demand wins.
            // For a child from 0 to 100, point 60, 50 percent and no gaps or offset, the right
            // side needs 40 * 100 / 50 = 80 and the left 60 * 100 / 50 = 120, so the width is 120.
            if (percent < 1)
                code = EDGE_LEFT;
            else if (percent >= 100)
                code = EDGE_RIGHT;
            else
                return std::max(dr + (b->x1 - x + ox) * 100 / (100 - percent),
                                dl + (x - b->x0 - ox) * 100 / percent);
        }
        // For a left anchor with the child from 10 to 60, x 10, offset 4 and right gap 2, the
        // parent's edge is at 6 and the width is 60 + 4 - 10 + 2 = 56.
        return code == EDGE_LEFT ? b->x1 + ox - x + dr : dl - b->x0 - ox + x;
    };
    // Mirrors the horizontal rule with top for left and bottom for right; a change to one needs
    // the same change in the other.
    auto down = [&](uint16_t code, int32_t percent) -> int64_t {
        if (code != EDGE_TOP && code != EDGE_BOTTOM) {
            if (percent < 1)
                code = EDGE_TOP;
            else if (percent >= 100)
                code = EDGE_BOTTOM;
            else
                return std::max(dt + (y - b->y0 - oy) * 100 / percent,
                                db + (b->y1 - y + oy) * 100 / (100 - percent));
        }
        return code == EDGE_TOP ? b->y1 + oy - y + db : dt - oy - b->y0 + y;
    };
    *width = static_cast<int32_t>(across(child->parent_anchor[0], child->parent_percent[0]));
    *height = static_cast<int32_t>(down(child->parent_anchor[1], child->parent_percent[1]));
    return 0;
}

uint8_t fmt_extent_misfit(const fmt_extent *object, const fmt_extent *container)
{
    // The container is tested before the object, so an empty object in an empty container still
    // counts as a misfit on both axes.
    if (container->empty)
        return MISFIT_ACROSS | MISFIT_DOWN;
    if (object->empty)
        return 0;
    uint8_t bits = 0;
    // Touching edges fit: 0 to 100 inside 0 to 100 gives no bit, 0 to 101 sets the across bit.
    if (object->x0 < container->x0 || object->x1 > container->x1)
        bits |= MISFIT_ACROSS;
    if (object->y0 < container->y0 || object->y1 > container->y1)
        bits |= MISFIT_DOWN;
    return bits;
}

namespace {

constexpr int32_t QUARTER = 5760;   // 90 degrees in 1/64 degree
// A full turn is 23040, so a normalised angle fits the int16_t the sine and cosine calls take.
constexpr int32_t TURN = 4 * QUARTER;

int32_t normal_angle(int32_t angle)
{
    // The remainder keeps the sign of the angle, hence the added turn: -5760 becomes 17280, which
    // is 270 degrees.
    return ((angle % TURN) + TURN) % TURN;
}

int32_t times_cos(int32_t value, int32_t angle)
{
    // Starting from 0 gives a defined result even if the call leaves it unwritten.
    int32_t out = 0;
    vguctc(value, static_cast<int16_t>(angle), &out);
    return out;
}

int32_t times_sin(int32_t value, int32_t angle)
{
    int32_t out = 0;
    vgucts(value, static_cast<int16_t>(angle), &out);
    return out;
}

// True for the two kinds that sized never lets grow past the design size.
bool held_across(uint16_t kind)
{
    return kind == SIZE_CONTRACT || kind == SIZE_FIXED;
}

} // namespace

uint32_t obj_rotated_size(run_context *, const fmt_lobj *object, int32_t unrotated_width,
                          int32_t unrotated_height, int32_t content_width, int32_t content_height,
                          int32_t *width, int32_t *height, int32_t *bounding_width,
                          int32_t *bounding_height)
{
    // With both kinds fixed, the design size itself is reported as the bounding box and the angle
    // is not consulted.
    if (object->horizontal == SIZE_FIXED && object->vertical == SIZE_FIXED) {
        *width = unrotated_width;
        *height = unrotated_height;
        *bounding_width = object->width;
        *bounding_height = object->height;
        return 0;
    }
    *width = sized(object->horizontal, content_width, unrotated_width);
    *height = sized(object->vertical, content_height, unrotated_height);
    // The bounding box adds the projections of both sides; absolute values are needed because sine
    // and cosine turn negative in other quadrants. A 300 by 100 box at 90 degrees bounds to 100 by
    // 300.
    const int32_t a = normal_angle(object->angle);
    *bounding_width = std::abs(times_cos(*width, a)) + std::abs(times_sin(*height, a));
    *bounding_height = std::abs(times_sin(*width, a)) + std::abs(times_cos(*height, a));
    return 0;
}

// With one side known, finds the longest other side whose turned box stays within both rooms. At
// 30 degrees with side 100, first room 200 and second room 150, the cosine bound is about 115 and
// the sine bound about 226, so the limit is about 115. The angle is expected within one quadrant.
uint32_t obj_rotated_side_limit(run_context *, int32_t first_room, int32_t second_room, int32_t side,
                                int16_t angle, int32_t *limit)
{
    // A division by a zero sine or cosine leaves that side unbounded.
    int32_t by_cos = INT32_MAX, by_sin = INT32_MAX;
    if (vg_is_fatal(vgucdc(&by_cos, angle, second_room - times_sin(side, angle))))
        by_cos = INT32_MAX;
    if (vg_is_fatal(vgucds(&by_sin, angle, first_room - times_cos(side, angle))))
        by_sin = INT32_MAX;
    *limit = std::min(by_cos, by_sin);
    return 0;
}

uint32_t obj_fit_rotated(run_context *rc, const fmt_lobj *object, int32_t unrotated_width,
                         int32_t unrotated_height, const fmt_extent *area, int32_t x, int32_t y,
                         uint8_t *misfit, int32_t *width, int32_t *height)
{
    uint8_t bits = 0;
    if (x < area->x0 || x >= area->x1)
        bits |= MISFIT_ACROSS;
    if (y < area->y0 || y >= area->y1)
        bits |= MISFIT_DOWN;
    *misfit = bits;
    // The width and height are not written on this path, so the misfit must be checked first.
    if (bits)
        return 0;
    const int32_t across = room(object->own_anchor[0], EDGE_LEFT, EDGE_RIGHT, object->own_percent[0], x,
                                area->x0, area->x1);
    const int32_t down = room(object->own_anchor[1], EDGE_TOP, EDGE_BOTTOM, object->own_percent[1], y,
                              area->y0, area->y1);
    const int32_t a = normal_angle(object->angle);
    // The angle splits into a quadrant and a rest: 120 degrees is 7680, which leaves 1920, or 30
    // degrees, in quadrant 1. In odd quadrants the box's sides swap directions, so the two rooms
    // swap as well when the limit is computed.
    const int32_t in_quadrant = a % QUARTER;
    const bool odd_quadrant = (a / QUARTER) % 2 == 1;
    const bool upright = a == QUARTER || a == 3 * QUARTER;
    // The height may grow here, so it is derived from the room after the width is settled.
    if (object->vertical == SIZE_VARIABLE || object->vertical == SIZE_EXPAND) {
        if (upright) {
            *height = across;
            *width = down;
            if (held_across(object->horizontal)) {
                *width = unrotated_height;
                if (unrotated_height > down)
                    bits |= MISFIT_DOWN;
            }
        } else if (a == 2 * QUARTER) {
            *height = down;
            *width = across;
            // At a half turn the sides keep their axes, so a held width is compared with the room
            // across directly.
            if (held_across(object->horizontal)) {
                *width = unrotated_width;
                if (unrotated_width > across)
                    bits |= MISFIT_ACROSS;
            }
        } else {
            *width = unrotated_width;
            // An angle of 0 arrives here too: its sine bound is unlimited, so the height becomes
            // the room down.
            obj_rotated_side_limit(rc, odd_quadrant ? down : across, odd_quadrant ? across : down, unrotated_width,
                                   static_cast<int16_t>(in_quadrant), height);
            if (object->horizontal != SIZE_VARIABLE && unrotated_height > *height)
                bits |= MISFIT_ACROSS;
        }
    } else if (held_across(object->horizontal)) {
        *width = unrotated_width;
        *height = unrotated_height;
        // Neither side may grow, so the room is tested against the design size, which
        // obj_rotated_size also reports as the bounding box when both kinds are fixed.
        if (across < object->width)
            bits |= MISFIT_ACROSS;
        if (down < object->height)
            bits |= MISFIT_DOWN;
    } else {
        *height = unrotated_height;
        if (upright)
            *width = across;
        else if (a == 2 * QUARTER)
            *width = down;
        else
            obj_rotated_side_limit(rc, odd_quadrant ? across : down, odd_quadrant ? down : across, unrotated_height,
                                   static_cast<int16_t>(in_quadrant), width);
        if (*width < unrotated_width)
            bits |= MISFIT_DOWN;
    }
    *misfit = bits;
    return 0;
}
