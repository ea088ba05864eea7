// Regions as banded rectangles. Combining lays a grid over every edge of both operands: inside
// one cell of it each operand either covers every pixel or none, so the result is decided cell
// by cell, cells are joined into spans along each band, and a band with the same spans as the
// one just above it is joined to that one. Regions here stay small (clips and damage), so the
// grid's cost matters little; its gain is a canonical form, which makes equality exact. Two
// operands of one rectangle or none, the most common by far, give one rectangle or none,
// which is that form already, and are combined without the grid.
#include "region_internal.h"
#include "dc_internal.h"

#include <algorithm>
#include <atomic>
#include <new>

namespace {

using rect = win_region::rect;

std::atomic<size_t> g_regions{0};

bool covers(const std::vector<rect> &rects, int x, int y)
{
    for (const rect &r : rects)
        if (x >= r.left && x < r.right && y >= r.top && y < r.bottom)
            return true;
    return false;
}

void add_edges(const std::vector<rect> &rects, std::vector<int> &xs, std::vector<int> &ys)
{
    for (const rect &r : rects) {
        xs.push_back(r.left);
        xs.push_back(r.right);
        ys.push_back(r.top);
        ys.push_back(r.bottom);
    }
}

void sort_unique(std::vector<int> &values)
{
    std::sort(values.begin(), values.end());
    values.erase(std::unique(values.begin(), values.end()), values.end());
}

bool solid(const rect &r) { return r.left < r.right && r.top < r.bottom; }

bool inside(const rect &in, const rect &around)
{
    return in.left >= around.left && in.right <= around.right && in.top >= around.top && in.bottom <= around.bottom;
}

// Operands of one rectangle or none, as most damage and clips are: the result is one
// rectangle or none, found without the grid. False when the grid is needed.
bool combine_simple(const std::vector<rect> &first, const std::vector<rect> &second, int mode, std::vector<rect> &out)
{
    if (first.size() > 1 || second.size() > 1)
        return false;
    const rect *a = first.empty() || !solid(first[0]) ? nullptr : &first[0];
    const rect *b = second.empty() || !solid(second[0]) ? nullptr : &second[0];
    const rect *only = nullptr;
    switch (mode) {
    case WIN_RGN_AND:
        if (a && b) {
            const rect both{std::max(a->left, b->left), std::max(a->top, b->top), std::min(a->right, b->right),
                            std::min(a->bottom, b->bottom)};
            if (solid(both))
                out.push_back(both);
        }
        return true;
    case WIN_RGN_OR:
        if (a && b)
            only = inside(*a, *b) ? b : inside(*b, *a) ? a : nullptr;
        else
            only = a ? a : b;
        if (a && b && !only)
            return false;
        break;
    case WIN_RGN_XOR:
        if (a && b)
            return false;
        only = a ? a : b;
        break;
    case WIN_RGN_DIFF:
        if (a && b && (b->right > a->left && b->left < a->right && b->bottom > a->top && b->top < a->bottom))
            return false;
        only = a;
        break;
    default:
        return false;
    }
    if (only)
        out.push_back(*only);
    return true;
}

int kind_of(const std::vector<rect> &rects)
{
    return rects.empty() ? WIN_NULLREGION : rects.size() == 1 ? WIN_SIMPLEREGION : WIN_COMPLEXREGION;
}

}  // namespace

namespace win_internal {

std::vector<rect> combine_rects(const std::vector<rect> &first, const std::vector<rect> &second, int mode)
{
    if (mode == WIN_RGN_COPY)
        return first;
    std::vector<rect> out;
    if (combine_simple(first, second, mode, out))
        return out;
    std::vector<int> xs, ys;
    add_edges(first, xs, ys);
    add_edges(second, xs, ys);
    sort_unique(xs);
    sort_unique(ys);
    size_t last_band = 0, last_band_end = 0;   // the previous band's rectangles in out
    for (size_t j = 0; j + 1 < ys.size(); ++j) {
        int top = ys[j], bottom = ys[j + 1];
        size_t band_start = out.size();
        for (size_t i = 0; i + 1 < xs.size(); ++i) {
            bool a = covers(first, xs[i], top), b = covers(second, xs[i], top);
            bool in = mode == WIN_RGN_AND ? a && b : mode == WIN_RGN_OR ? a || b : mode == WIN_RGN_XOR ? a != b : a && !b;
            if (!in)
                continue;
            if (out.size() > band_start && out.back().right == xs[i])
                out.back().right = xs[i + 1];
            else
                out.push_back(rect{xs[i], top, xs[i + 1], bottom});
        }
        size_t band_end = out.size();
        if (band_end == band_start)
            continue;
        bool joins = last_band_end > last_band && out[last_band].bottom == top &&
                     last_band_end - last_band == band_end - band_start;
        for (size_t k = 0; joins && k < band_end - band_start; ++k)
            joins = out[last_band + k].left == out[band_start + k].left &&
                    out[last_band + k].right == out[band_start + k].right;
        if (joins) {
            for (size_t k = last_band; k < last_band_end; ++k)
                out[k].bottom = bottom;
            out.resize(band_start);
        } else {
            last_band = band_start;
            last_band_end = band_end;
        }
    }
    return out;
}

}  // namespace win_internal

extern "C" {

win_region *win_region_create(int left, int top, int right, int bottom)
{
    auto *region = new (std::nothrow) win_region;
    if (!region)
        return nullptr;
    ++g_regions;
    win_region_set_rect(region, left, top, right, bottom);
    return region;
}

void win_region_delete(win_region *region)
{
    if (!region)
        return;
    --g_regions;
    delete region;
}

int win_region_set_rect(win_region *region, int left, int top, int right, int bottom)
{
    region->rects.clear();
    if (right > left && bottom > top)
        region->rects.push_back(rect{left, top, right, bottom});
    return kind_of(region->rects);
}

int win_region_combine(win_region *destination, const win_region *first, const win_region *second, int mode)
{
    if (!destination || !first || mode < WIN_RGN_AND || mode > WIN_RGN_COPY || (mode != WIN_RGN_COPY && !second))
        return WIN_REGION_ERROR;
    static const std::vector<rect> none;
    destination->rects = win_internal::combine_rects(first->rects, second ? second->rects : none, mode);
    return kind_of(destination->rects);
}

int win_region_box(const win_region *region, int *left, int *top, int *right, int *bottom)
{
    rect box{0, 0, 0, 0};
    if (!region->rects.empty()) {
        box = region->rects.front();
        for (const rect &r : region->rects) {
            box.left = std::min(box.left, r.left);
            box.top = std::min(box.top, r.top);
            box.right = std::max(box.right, r.right);
            box.bottom = std::max(box.bottom, r.bottom);
        }
    }
    *left = box.left;
    *top = box.top;
    *right = box.right;
    *bottom = box.bottom;
    return kind_of(region->rects);
}

int win_region_contains(const win_region *region, int x, int y) { return covers(region->rects, x, y); }

int win_region_equal(const win_region *first, const win_region *second) { return first->rects == second->rects; }

void win_region_offset(win_region *region, int dx, int dy)
{
    for (rect &r : region->rects) {
        r.left += dx;
        r.right += dx;
        r.top += dy;
        r.bottom += dy;
    }
}

int win_region_rect_count(const win_region *region) { return int(region->rects.size()); }

void win_region_rect(const win_region *region, int index, int *left, int *top, int *right, int *bottom)
{
    const rect &r = region->rects.at(size_t(index));
    *left = r.left;
    *top = r.top;
    *right = r.right;
    *bottom = r.bottom;
}

size_t win_region_count(void) { return g_regions; }

int win_dc_select_clip_region(win_dc *dc, const win_region *region)
{
    const std::vector<rect> raster =
        dc->has_visible ? dc->visible : std::vector<rect>{rect{0, 0, dc->width, dc->height}};
    dc->clip = region ? win_internal::combine_rects(region->rects, raster, WIN_RGN_AND) : raster;
    if (dc->width <= 0 || dc->height <= 0)
        dc->clip.clear();
    return kind_of(dc->clip);
}

int win_dc_get_clip_region(const win_dc *dc, win_region *region)
{
    region->rects = dc->clip;
    return kind_of(region->rects);
}

}  // extern "C"
