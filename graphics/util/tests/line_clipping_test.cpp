// The clipper of lines and polygon edges: what each kind of edge emits, in which order, the
// corners a polygon passes outside the rectangle (once each), and both rounding variants.
#include <gtest/gtest.h>

#include <cstdlib>
#include <utility>
#include <vector>

#include "hasquel.h"

namespace {

// A context whose memory entries count the blocks they hand out and can be made to refuse.
struct counting_memory {
    int live = 0;
    bool refuse = false;
    graphics_context ctx{};
    counting_memory() {
        ctx.user_data = this;
        ctx.allocate = [](void *user, void **result, size_t size) -> uint32_t {
            auto *self = static_cast<counting_memory *>(user);
            if (self->refuse)
                return 0x9FFF0001u;
            *result = std::calloc(1, size);
            ++self->live;
            return 0;
        };
        ctx.release = [](void *user, void *block) {
            --static_cast<counting_memory *>(user)->live;
            std::free(block);
        };
    }
    template <typename Node> Node *head() {
        void *block = nullptr;
        ctx.allocate(ctx.user_data, &block, sizeof(Node));
        return static_cast<Node *>(block);
    }
};

using points = std::vector<std::pair<int32_t, int32_t>>;

template <typename Node> points list_of(const Node *head) {
    points out;
    for (const Node *n = head; n; n = n->next)
        if (n->used)
            out.emplace_back(n->x, n->y);
    return out;
}

// Clips a polygon edge by edge, the closing edge last, against 0..100 on both axes.
points clip_polygon(const points &polygon) {
    counting_memory memory;
    auto *head = memory.head<vgu_point_node>();
    for (size_t i = 0; i < polygon.size(); ++i) {
        const auto &a = polygon[i], &b = polygon[(i + 1) % polygon.size()];
        vguwcl(a.first, a.second, b.first, b.second, 0, 0, 100, 100, head, &memory.ctx, 0);
    }
    points out = list_of(head);
    vguwfr(&memory.ctx, head);
    EXPECT_EQ(memory.live, 0);
    return out;
}

points clip_one(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int line_flag) {
    counting_memory memory;
    auto *head = memory.head<vgu_point_node>();
    vguwcl(x1, y1, x2, y2, 0, 0, 100, 100, head, &memory.ctx, line_flag);
    points out = list_of(head);
    vguwfr(&memory.ctx, head);
    return out;
}

TEST(LineClipping, WhatOneSegmentEmits) {
    EXPECT_EQ(clip_one(10, 20, 30, 40, 0), (points{{10, 20}}));
    EXPECT_EQ(clip_one(10, 20, 30, 40, 1), (points{{30, 40}, {10, 20}}));
    EXPECT_EQ(clip_one(-10, 5, 110, 5, 0), (points{{0, 5}, {100, 5}}));
    EXPECT_EQ(clip_one(-10, 5, 110, 5, 1), (points{{0, 5}, {100, 5}}));
    EXPECT_EQ(clip_one(50, 50, 50, 150, 0), (points{{50, 50}, {50, 100}}));
    EXPECT_EQ(clip_one(50, 150, 50, 50, 0), (points{{50, 100}}));
    EXPECT_EQ(clip_one(-20, 10, -5, 90, 0), points{});  // wholly left
    EXPECT_EQ(clip_one(-20, 10, -20, 90, 0), points{}); // vertical and left: no division
    EXPECT_EQ(clip_one(150, 150, 120, 200, 1), points{}); // a rejected line emits nothing
    EXPECT_EQ(clip_one(150, 150, 120, 200, 0), (points{{100, 100}}));
}

TEST(LineClipping, PolygonEdgesPassingACornerEmitItOnce) {
    // A square of which one corner lies beyond (100, 100): its two edges there pass the corner.
    EXPECT_EQ(clip_polygon({{50, 50}, {150, 50}, {150, 150}, {50, 150}}),
              (points{{50, 50}, {100, 50}, {100, 100}, {50, 100}}));
    // Wholly outside above and right: one corner, however many edges pass it.
    EXPECT_EQ(clip_polygon({{150, 150}, {200, 150}, {200, 200}, {150, 200}}), (points{{100, 100}}));
    // The closing edge counts like any other: here it is the one that enters.
    EXPECT_EQ(clip_polygon({{50, 150}, {50, 50}, {80, 50}}), (points{{50, 100}, {50, 50}, {80, 50}, {65, 100}}));
}

TEST(LineClipping, EdgeRejectedAfterAMoveStillGivesItsCorner) {
    // The edge from (150, 50) to (50, 180) crosses x = 100 at y = 115, outside, and so passes
    // the corner (100, 100) that lies inside the triangle.
    EXPECT_EQ(clip_polygon({{50, 50}, {150, 50}, {50, 180}}),
              (points{{50, 50}, {100, 50}, {100, 100}, {50, 100}}));
}

TEST(LineClipping, TruncatingAndRoundingVariants) {
    // The edge from (0, -10) to (15, 10) meets y = 0 at x = 7.5.
    counting_memory memory;
    auto *head16 = memory.head<vgu_point_node>();
    vguwcl(0, -10, 15, 10, 0, 0, 100, 100, head16, &memory.ctx, 1);
    EXPECT_EQ(list_of(head16), (points{{15, 10}, {7, 0}}));
    vguwfr(&memory.ctx, head16);
    auto *head32 = memory.head<vgu_point_node32>();
    vguw4c(0, -10, 15, 10, 0, 0, 100, 100, head32, &memory.ctx, 1);
    EXPECT_EQ(list_of(head32), (points{{15, 10}, {8, 0}}));
    vguw4f(&memory.ctx, head32);
    EXPECT_EQ(memory.live, 0);
    vguwfr(&memory.ctx, nullptr);
    vguw4f(&memory.ctx, nullptr);
}

TEST(LineClipping, FarCoordinatesMeetTheViewRangeWhereTheLineDoes) {
    // The drawing routines clip to the view range; a product of two such distances does not
    // fit in 32 bits, and the intersection must still lie on the line.
    counting_memory memory;
    auto *head = memory.head<vgu_point_node>();
    vguwcl(-100000, -100000, 100000, 100000, -16384, -16384, 16383, 16383, head, &memory.ctx, 1);
    EXPECT_EQ(list_of(head), (points{{-16384, -16384}, {16383, 16383}}));
    vguwfr(&memory.ctx, head);
}

TEST(LineClipping, APointWithoutMemoryIsDropped) {
    counting_memory memory;
    auto *head = memory.head<vgu_point_node>();
    memory.refuse = true;
    vguwcl(10, 20, 30, 40, 0, 0, 100, 100, head, &memory.ctx, 1);
    EXPECT_EQ(list_of(head), (points{{30, 40}}));
    vguwfr(&memory.ctx, head);
    EXPECT_EQ(memory.live, 0);
}

} // namespace
