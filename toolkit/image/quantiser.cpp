// The colour quantiser: an image sink that counts the colours of the rows copied into it in
// a histogram and, when the copy ends, chooses a palette of at most 256 colours by
// popularity, median cut or octree. The caller takes the palette as a colour description.
//
// Entry points: uiimqc, uiimqd, uiimqs, uiimqg, uiimqf, uiimqu.
#include "image_internal.h"

#include <cstring>
#include <vector>

namespace {

// State of one quantiser, owned by its sink and freed by `destroy_quantiser`. The histogram exists
// from `start_quantiser` until `end_quantiser`; the result exists from then until the next start,
// end or change of settings. `table` is borrowed from the format and still read while the palette
// is built, so it must outlive the end of the copy.
struct Quantiser {
    uint32_t *histogram;
    ut_context *context;
    int32_t bins;
    int32_t kind;
    int32_t method;
    int32_t max_colours;
    int32_t row_bytes;
    ui_colour_table *table;
    ui_image_sink *sink;
    // Tells a finished copy that made no colours (1, count 0) from no finished copy at all (0).
    int32_t result_present;
    int32_t result_count;
    // `result_count` triples of 16-bit red, green and blue; null when the count is zero.
    uint16_t *result_colours;
};

// Returns to the state of no finished copy. Clearing the pointer and count lets it be called
// repeatedly, as start, end, destroy and a change of settings all do.
void drop_result(Quantiser *q)
{
    layer_free(q->context, q->result_colours);
    q->result_colours = nullptr;
    q->result_count = 0;
    q->result_present = 0;
}

// 5-bit channel to 16 bits, repeating the bits downwards.
inline uint16_t expand5(int c)
{
    // Filling the low bits from the high ones makes the range reach both ends: 0 stays 0, 31
    // becomes 65535, and 16 becomes 33825 rather than 32768.
    return uint16_t((c << 11) | (c << 6) | (c << 1) | (c >> 4));
}

// ---- sink callbacks ----

int restrict_quantiser_request(void *, ui_image_format *request)
{
    request->mask &= 0x7F;
    return 0;
}

// Row callback for grey and indexed images, one byte per pixel. Values at or beyond `bins` are
// skipped, so with a palette of 16 entries a pixel of 20 is not counted and cannot write past the
// histogram.
int count_bytes(uint8_t *row, void *client)
{
    auto *q = static_cast<Quantiser *>(client);
    const uint32_t bins = uint32_t(q->bins);
    for (int32_t i = 0; i < q->row_bytes; ++i)
        if (row[i] < bins)
            ++q->histogram[row[i]];
    return 0;
}

// Row callback for RGB. The top five bits of each channel form a 15-bit bin number, red highest:
// (255, 128, 8) gives 31, 16 and 1, so bin 31 * 1024 + 16 * 32 + 1 = 32257. Colours that differ
// only in their low three bits share a bin.
int count_rgb(uint8_t *row, void *client)
{
    auto *q = static_cast<Quantiser *>(client);
    const int32_t pixels = q->row_bytes / 3;
    for (int32_t i = 0; i < pixels; ++i, row += 3)
        ++q->histogram[((row[0] >> 3) << 10) | ((row[1] >> 3) << 5) | (row[2] >> 3)];
    return 0;
}

// Black and white are both present in any bilevel image; rows add nothing.
int count_nothing(uint8_t *, void *)
{
    return 0;
}

// Begins a copy: discards what the last one left, settles the pixel kind and allocates a zeroed
// histogram for it. The format is written back as well as read, so the caller learns the kind,
// colour count and depths that were settled on. If the allocation fails, the histogram stays null
// and `end_quantiser` then makes no result.
int start_quantiser(const ui_image_point *, ui_image_format *format, void *client)
{
    auto *q = static_cast<Quantiser *>(client);
    drop_result(q);
    layer_free(q->context, q->histogram);
    q->histogram = nullptr;
    // RGB is the fallback, both when the format names no kind and when the kind lies outside the
    // grey to indexed range.
    int32_t kind = UI_IM_RGB;
    if ((format->mask & UI_IMF_KIND) && format->kind >= UI_IM_GREY && format->kind <= UI_IM_INDEXED)
        kind = format->kind;
    format->kind = kind;
    format->mask |= UI_IMF_KIND;
    q->kind = kind;
    q->table = (format->mask & UI_IMF_TABLE) ? format->colour_table : nullptr;
    if (format->mask & UI_IMF_COUNT)
        format->colour_count = 256;
    // Indexed by kind, which the check above keeps in range. Bilevel has 0 because its row
    // callback reads no pixels.
    static const int pixel_bytes[5] = {0, 1, 3, 0, 1};
    // Without a size the row length is 0, so the row callbacks count nothing.
    q->row_bytes = (format->mask & UI_IMF_SIZE) ? pixel_bytes[kind] * format->width : 0;
    switch (kind) {
    case UI_IM_GREY:
        q->bins = 256;
        break;
    case UI_IM_RGB:
        q->bins = 32768;
        break;
    case UI_IM_BILEVEL:
        q->bins = 2;
        break;
    default:
        // One bin per palette entry, so every bin has a colour to look up; without a usable
        // palette, one for each value a byte can hold.
        q->bins = q->table && q->table->entries && q->table->count > 0 ? q->table->count : 256;
        break;
    }
    q->histogram = static_cast<uint32_t *>(layer_alloc_zero(q->context, size_t(q->bins) * sizeof(uint32_t)));
    if (!q->histogram)
        return UI_IM_NO_MEMORY;
    // Reports the precision the palette will really have. An indexed image gets 5 bits under
    // median cut, because that method works on a grid of 32 steps per channel, and 8 under the
    // other two.
    if (format->mask & UI_IMF_DEPTHS) {
        format->red_bits = format->green_bits = format->blue_bits = format->pixel_bits = 0;
        if (kind == UI_IM_GREY)
            format->pixel_bits = 8;
        else if (kind == UI_IM_BILEVEL)
            format->pixel_bits = 1;
        else if (kind == UI_IM_RGB || q->method == UI_IMQ_MEDIAN_CUT)
            format->red_bits = format->green_bits = format->blue_bits = 5;
        else
            format->red_bits = format->green_bits = format->blue_bits = 8;
    }
    return 0;
}

// Installs the row callback only now, since the choice depends on the kind that `start_quantiser`
// settled. It needs the histogram from that call.
int start_quantiser_rows(void *client)
{
    auto *q = static_cast<Quantiser *>(client);
    ui_image_sink_desc desc{};
    desc.mask = UI_IMK_WRITE_ROW;
    if (q->kind == UI_IM_RGB) {
        desc.write_row = count_rgb;
    } else if (q->kind == UI_IM_BILEVEL) {
        // A count of one for each makes black and white weigh the same, whatever the image holds.
        q->histogram[0] = q->histogram[1] = 1;
        desc.write_row = count_nothing;
    } else {
        desc.write_row = count_bytes;
    }
    return uiimks(q->context, q->sink, &desc);
}

// ---- palette methods ----

// Colour of a bin as 8-bit channels (RGB bins keep their 5-bit values shifted up).
void bin_colour(const Quantiser *q, int bin, int &r, int &g, int &b)
{
    switch (q->kind) {
    case UI_IM_GREY:
        r = g = b = bin;
        break;
    case UI_IM_RGB:
        // Five bits shifted up reach 248 at most, not 255. That keeps the top bits exact for the
        // octree; colours written out directly go through `expand5` instead.
        r = 8 * (bin >> 10);
        g = 8 * ((bin >> 5) & 31);
        b = 8 * (bin & 31);
        break;
    case UI_IM_BILEVEL:
        r = g = b = bin ? 255 : 0;
        break;
    default:
        if (q->table && q->table->entries && bin < q->table->count) {
            if (q->table->flags & UI_CT_COLOUR) {
                // Colour tables hold four bytes per entry, of which the first three are used;
                // other tables hold one grey byte per entry.
                r = q->table->entries[bin * 4];
                g = q->table->entries[bin * 4 + 1];
                b = q->table->entries[bin * 4 + 2];
            } else {
                r = g = b = q->table->entries[bin];
            }
        } else {
            // An indexed image without a palette: the index is taken as a grey level.
            r = g = b = bin;
        }
        break;
    }
}

// A bin as a palette colour with 16-bit channels.
void bin_to_colour(const Quantiser *q, int bin, uint16_t *out)
{
    // RGB bins bypass `bin_colour`, so that 31 becomes 65535 and not 248 * 257 = 63736.
    if (q->kind == UI_IM_RGB) {
        out[0] = expand5(bin >> 10);
        out[1] = expand5((bin >> 5) & 31);
        out[2] = expand5(bin & 31);
        return;
    }
    int r, g, b;
    bin_colour(q, bin, r, g, b);
    // Multiplying by 257 repeats the byte in both halves: 255 gives 65535 and 128 gives 32896.
    out[0] = uint16_t(r * 257);
    out[1] = uint16_t(g * 257);
    out[2] = uint16_t(b * 257);
}

// A bin paired with its count, so that sorting by count does not lose the bin number.
struct Candidate {
    int bin;
    uint32_t count;
};

// Quicksort by ascending count with Hoare's partition, pivot the range's first count. The
// smaller part is sorted recursively and the larger in the same loop, which gives the same
// order as any other sequence of the same partitions and keeps the stack shallow whatever
// the counts (32,768 bins in descending order would otherwise recurse 32,768 deep).
void sort_by_count(Candidate *a, int lo, int hi)
{
    while (lo < hi) {
        // The value is copied because the swaps may move the element. Taking it from the low end
        // also ensures that j finishes below hi, so both parts are shorter than the range and the
        // loop ends.
        const uint32_t pivot = a[lo].count;
        int i = lo - 1, j = hi + 1;
        for (;;) {
            // Neither scan needs a bounds check: the pivot, and later the swapped elements, stop
            // them inside the range. With counts 5, 3, 8 the first swap gives 3, 5, 8, then j
            // stops at 0 and i at 1, leaving the parts 0..0 and 1..2.
            do
                --j;
            while (a[j].count > pivot);
            do
                ++i;
            while (a[i].count < pivot);
            if (i >= j)
                break;
            const Candidate t = a[i];
            a[i] = a[j];
            a[j] = t;
        }
        if (j - lo < hi - j) {
            sort_by_count(a, lo, j);
            lo = j + 1;
        } else {
            sort_by_count(a, j + 1, hi);
            hi = j;
        }
    }
}

// Sorts the bins by count and takes them from the top end, most used first. Colours are taken as
// they are, without averaging, so a rare colour is simply absent from the palette. Bins with equal
// counts come in whatever order the partitions leave them.
int popularity(Quantiser *q, uint16_t *out, int max)
{
    std::vector<Candidate> candidates;
    // Only RGB drops its empty bins here. For the other kinds they sort to the bottom and are not
    // reached, since `end_quantiser` calls this only when more than `max` bins are in use.
    for (int bin = 0; bin < q->bins; ++bin)
        if (q->kind != UI_IM_RGB || q->histogram[bin])
            candidates.push_back({bin, q->histogram[bin]});
    if (!candidates.empty())
        sort_by_count(candidates.data(), 0, int(candidates.size()) - 1);
    int made = 0;
    for (int i = int(candidates.size()) - 1; i >= 0 && made < max; --i, ++made)
        bin_to_colour(q, candidates[size_t(i)].bin, out + made * 3);
    return made;
}

// Median cut over grey levels: boxes of levels split at the median non-empty level.
int median_cut_grey(Quantiser *q, uint16_t *out, int max)
{
    struct Box {
        int lo, hi, count; // count = non-empty levels
    };
    // `weight` holds pixels per grey level. The boxes made from it begin and end on non-empty
    // levels, which is why a box of one level has width zero.
    std::vector<int> levels(256, 0);
    std::vector<uint32_t> weight(256, 0);
    for (int bin = 0; bin < q->bins; ++bin) {
        int r, g, b;
        bin_colour(q, bin, r, g, b);
        weight[size_t(r)] += q->histogram[bin];
    }
    int first = -1, last = -1, non_empty = 0;
    for (int v = 0; v < 256; ++v)
        if (weight[size_t(v)]) {
            if (first < 0)
                first = v;
            last = v;
            ++non_empty;
        }
    if (first < 0)
        return 0;
    std::vector<Box> boxes;
    // Keeps the boxes in ascending order of width, so the widest is at the back. A new box goes
    // after its equals and is therefore split before them.
    auto insert = [&boxes](Box b) {
        size_t at = 0;
        while (at < boxes.size() && boxes[at].hi - boxes[at].lo <= b.hi - b.lo)
            ++at;
        boxes.insert(boxes.begin() + long(at), b);
    };
    insert({first, last, non_empty});
    while (int(boxes.size()) < max) {
        Box box = boxes.back();
        // Zero means that the widest box holds a single level. Its width is then zero, so the
        // others are single levels too and nothing is left to split.
        const int half = box.count / 2;
        if (half == 0)
            break;
        boxes.pop_back();
        // Finds the level that completes the lower half. For levels 10, 20, 30 and 200, half is 2
        // and m is 20, giving the boxes 10..20 and 30..200. With an odd count the upper box gets
        // the extra level.
        int seen = 0, m = box.lo;
        for (int v = box.lo; v <= box.hi; ++v)
            if (weight[size_t(v)] && ++seen == half) {
                m = v;
                break;
            }
        // Skips empty levels so that the upper box also starts on a used one. One always exists,
        // because half is less than the count.
        int next = m + 1;
        while (next <= box.hi && !weight[size_t(next)])
            ++next;
        insert({box.lo, m, half});
        insert({next, box.hi, box.count - half});
    }
    int made = 0;
    for (const Box &b : boxes) {
        // The box's colour is its mean weighted by pixels, rounded down. For a bilevel image
        // limited to one colour, 0 and 255 weigh the same and give 127, stored as 32639.
        uint64_t sum = 0, n = 0;
        for (int v = b.lo; v <= b.hi; ++v) {
            sum += uint64_t(v) * weight[size_t(v)];
            n += weight[size_t(v)];
        }
        const uint16_t level = uint16_t((n ? sum / n : 0) * 257);
        out[made * 3] = out[made * 3 + 1] = out[made * 3 + 2] = level;
        ++made;
    }
    return made;
}

// Median cut over a 32 x 32 x 32 grid: the box with the longest side is split along it where
// the running count of non-empty cells reaches half.
int median_cut_colour(Quantiser *q, uint16_t *out, int max)
{
    std::vector<uint32_t> grid(32768, 0);
    if (q->kind == UI_IM_RGB) {
        // RGB bins already have the grid's layout, so the counts are copied whole.
        std::memcpy(grid.data(), q->histogram, 32768 * sizeof(uint32_t));
    } else {
        for (int bin = 0; bin < q->bins; ++bin) {
            int r, g, b;
            bin_colour(q, bin, r, g, b);
            // Added, not assigned: several palette entries or grey levels can fall into one cell.
            grid[size_t(((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3))] += q->histogram[bin];
        }
    }
    auto at = [&grid](int r, int g, int b) { return grid[size_t((r << 10) | (g << 5) | b)]; };
    // Bounds are inclusive cell numbers from 0 to 31. `priority` is the longest side minus one, so
    // 0 marks a single cell.
    struct Box {
        int lo[3], hi[3];
        int priority;
    };
    // Tightens the bounds to the non-empty cells and sets the priority. Afterwards both end slices
    // on every axis hold a used cell, which is what lets the split below leave something on each
    // side.
    auto shrink = [&](Box &box) {
        int lo[3] = {32, 32, 32}, hi[3] = {-1, -1, -1};
        for (int r = box.lo[0]; r <= box.hi[0]; ++r)
            for (int g = box.lo[1]; g <= box.hi[1]; ++g)
                for (int b = box.lo[2]; b <= box.hi[2]; ++b)
                    if (at(r, g, b)) {
                        const int c[3] = {r, g, b};
                        for (int k = 0; k < 3; ++k) {
                            if (c[k] < lo[k])
                                lo[k] = c[k];
                            if (c[k] > hi[k])
                                hi[k] = c[k];
                        }
                    }
        // A box without a non-empty cell keeps its bounds.
        if (hi[0] >= 0)
            for (int k = 0; k < 3; ++k) {
                box.lo[k] = lo[k];
                box.hi[k] = hi[k];
            }
        int p = 0;
        for (int k = 0; k < 3; ++k)
            if (box.hi[k] - box.lo[k] > p)
                p = box.hi[k] - box.lo[k];
        box.priority = p;
    };
    std::vector<Box> boxes;
    // Ascending by priority, so the box with the longest side is at the back; equals are placed
    // last and split first.
    auto insert = [&boxes](const Box &b) {
        size_t i = 0;
        while (i < boxes.size() && boxes[i].priority <= b.priority)
            ++i;
        boxes.insert(boxes.begin() + long(i), b);
    };
    Box all{{0, 0, 0}, {31, 31, 31}, 0};
    shrink(all);
    insert(all);
    while (int(boxes.size()) < max) {
        Box box = boxes.back();
        // The back has the highest priority, so zero here means that every box is a single cell.
        // The palette then has fewer than `max` colours.
        if (box.priority == 0)
            break;
        boxes.pop_back();
        const int sr = box.hi[0] - box.lo[0], sg = box.hi[1] - box.lo[1], sb = box.hi[2] - box.lo[2];
        // Picks a longest side. Ties go to the later axis: blue before green, green before red.
        const int axis = (sr > sg && sr > sb) ? 0 : (sg > sb ? 1 : 2);
        // Non-empty cells per slice, the far faces of the box left out.
        int slices[32] = {0};
        int total = 0;
        for (int r = box.lo[0]; r < box.hi[0]; ++r)
            for (int g = box.lo[1]; g < box.hi[1]; ++g)
                for (int b = box.lo[2]; b < box.hi[2]; ++b)
                    if (at(r, g, b)) {
                        const int c[3] = {r, g, b};
                        ++slices[c[axis]];
                        ++total;
                    }
        // The slice where the count reaches half opens the upper box. With slices 0 to 5 counting
        // 2, 2, 3, 1, 2 and the last one uncounted, the total is 10; the running count passes 5 at
        // slice 2, so the boxes are 0..1 and 2..5.
        const int min = box.lo[axis], max_slice = box.hi[axis];
        int split = min, running = 0;
        for (int s = min; s <= max_slice; ++s) {
            running += slices[s];
            if (running >= total / 2) {
                split = s;
                break;
            }
        }
        Box a = box, b = box;
        // When the first slice alone reaches half, or when nothing was counted, the lower box
        // keeps just that slice. As the side is longer than one cell, the upper box still has at
        // least one.
        a.hi[axis] = split > min ? split - 1 : min;
        b.lo[axis] = a.hi[axis] + 1 < max_slice ? a.hi[axis] + 1 : max_slice;
        shrink(a);
        shrink(b);
        insert(a);
        insert(b);
    }
    int made = 0;
    for (const Box &box : boxes) {
        // Mean cell position weighted by pixel count, in 5-bit steps and rounded down, then
        // widened to 16 bits.
        uint64_t sum[3] = {0, 0, 0}, n = 0;
        for (int r = box.lo[0]; r <= box.hi[0]; ++r)
            for (int g = box.lo[1]; g <= box.hi[1]; ++g)
                for (int b = box.lo[2]; b <= box.hi[2]; ++b)
                    if (uint32_t c = at(r, g, b)) {
                        sum[0] += uint64_t(r) * c;
                        sum[1] += uint64_t(g) * c;
                        sum[2] += uint64_t(b) * c;
                        n += c;
                    }
        for (int k = 0; k < 3; ++k)
            out[made * 3 + k] = expand5(n ? int(sum[k] / n) : 0);
        ++made;
    }
    return made;
}

// ---- octree ----

constexpr int16_t k_empty = INT16_MIN; // 0x8000

// A tree with eight children per node, chosen by one bit each of red, green and blue per level.
// Leaves hold sums of the colours that reached them and become the palette. Nodes and leaves live
// in two arrays and refer to each other by index, so moving a record means correcting each index
// that names it. Leaves are also chained by level, so that `reduce` finds the deepest ones
// quickly.
struct Octree {
    struct Node {
        uint16_t children_count;
        int16_t parent;
        // Leaf 0 is stored as -1 and leaf 5 as -6. The empty mark is negative too, so test for it
        // before taking a negative value for a leaf.
        int16_t child[8]; // k_empty, a node index, or ~leaf index
        bool deleted;
    };
    // Sums are kept in 64 bits so that a large image of one colour cannot wrap them.
    struct Leaf {
        uint64_t count, r, g, b;
        // `next` chains the leaves of one level, starting at `head[level]`.
        int16_t level, next, parent;
    };
    std::vector<Node> nodes;
    std::vector<Leaf> leaves;
    size_t node_capacity = 0;
    int16_t head[9];
    // Deepest level at which `insert` makes leaves; `reduce` lowers it as whole levels are merged
    // away.
    int depth;
    int max;

    void init(int d, int colour_limit)
    {
        depth = d;
        max = colour_limit;
        // With a limit of 256 this is 587 nodes for depth 5 and 1358 for depth 8. `insert` fails
        // rather than exceed it.
        node_capacity = d <= 3 ? 73 : size_t(colour_limit + 1) * size_t(d - 3) + 73;
        nodes.reserve(node_capacity);
        // One more than the limit, because `insert` adds the surplus leaf first and then reduces.
        leaves.reserve(size_t(colour_limit) + 1);
        for (int16_t &h : head)
            h = k_empty;
        // The root is node 0 and has no parent. It is never marked deleted, so index 0 keeps its
        // meaning through compaction.
        nodes.push_back(new_node(-1));
    }

    static Node new_node(int16_t parent)
    {
        Node n{};
        n.parent = parent;
        for (int16_t &c : n.child)
            c = k_empty;
        return n;
    }

    // Finds which slot of a node refers to a given child; a leaf must be passed in its ~index
    // form. Returns -1 if there is none.
    int slot_of(int16_t node, int16_t value) const
    {
        for (int s = 0; s < 8; ++s)
            if (nodes[size_t(node)].child[s] == value)
                return s;
        return -1;
    }

    // Walks the links themselves, not the leaves, so the first leaf of a chain needs no special
    // case. The leaf's own `next` is left as it was.
    void unlink_leaf(int16_t leaf)
    {
        const int level = leaves[size_t(leaf)].level;
        int16_t *link = &head[level];
        while (*link != k_empty && *link != leaf)
            link = &leaves[size_t(*link)].next;
        if (*link == leaf)
            *link = leaves[size_t(leaf)].next;
    }

    // Removes a leaf record: the last record moves into its place, links following it.
    void remove_leaf(int16_t leaf, int16_t &survivor)
    {
        // The leaf must leave its chain while its record is still intact, since the level and
        // `next` are read from there.
        unlink_leaf(leaf);
        const int16_t last = int16_t(leaves.size() - 1);
        if (leaf != last) {
            Leaf &moved = leaves[size_t(last)];
            // The moved record is named in two places, its parent's slot and its level's chain,
            // and both must follow. Removing leaf 2 of 0..4 moves 4 into 2: the slot changes from
            // ~4 to ~2 and the link from 4 to 2.
            const int s = slot_of(moved.parent, int16_t(~last));
            if (s >= 0)
                nodes[size_t(moved.parent)].child[s] = int16_t(~leaf);
            int16_t *link = &head[moved.level];
            while (*link != k_empty && *link != last)
                link = &leaves[size_t(*link)].next;
            if (*link == last)
                *link = leaf;
            leaves[size_t(leaf)] = moved;
            // The caller's leaf may be the one that moved, so its index is corrected through the
            // reference.
            if (survivor == last)
                survivor = leaf;
        }
        leaves.pop_back();
    }

    // Deleted nodes leave the array: the last live nodes move into the holes.
    void compact_nodes()
    {
        for (size_t hole = 0; hole < nodes.size(); ++hole) {
            // Trimming deleted nodes off the end first ensures that the node moved into a hole is
            // a live one.
            while (!nodes.empty() && nodes.back().deleted)
                nodes.pop_back();
            if (hole >= nodes.size() || !nodes[hole].deleted)
                continue;
            const int16_t from = int16_t(nodes.size() - 1), to = int16_t(hole);
            nodes[hole] = nodes.back();
            nodes.pop_back();
            Node &n = nodes[hole];
            // The moved node's old index is still held by its parent's slot and by the parent
            // field of each child, whether node or leaf.
            if (n.parent >= 0) {
                const int s = slot_of(n.parent, from);
                if (s >= 0)
                    nodes[size_t(n.parent)].child[s] = to;
            }
            for (int16_t c : n.child) {
                if (c == k_empty)
                    continue;
                if (c >= 0)
                    nodes[size_t(c)].parent = to;
                else
                    leaves[size_t(~c)].parent = to;
            }
        }
    }

    // Merges the deepest leaves into their parents until the leaf count is back within the limit.
    // Each pass folds the leaf children of one parent into a single leaf, which takes the parent's
    // place one level up. A parent with a single leaf frees nothing, so several passes may be
    // needed. Nodes are only marked deleted on the way, which keeps indices valid until
    // `compact_nodes` runs at the end.
    void reduce()
    {
        int level = depth;
        while (level > 0 && head[level] == k_empty)
            --level;
        while (level > 0) {
            int16_t leaf = head[level];
            if (leaf == k_empty) {
                // This level has no leaves left. Lowering `depth` makes later colours stop at the
                // shallower level instead of growing it again.
                --level;
                depth = level;
                continue;
            }
            const int16_t parent = leaves[size_t(leaf)].parent;
            if (parent == 0) {
                // Children of the root: merge them all into this leaf and keep it where it is.
                merge_children(parent, leaf);
                break;
            }
            const int16_t grand = nodes[size_t(parent)].parent;
            const int parent_slot = slot_of(grand, parent);
            merge_children(parent, leaf);
            nodes[size_t(parent)].child[slot_of(parent, int16_t(~leaf))] = k_empty;
            nodes[size_t(parent)].deleted = true;
            unlink_leaf(leaf);
            Leaf &l = leaves[size_t(leaf)];
            l.level = int16_t(level - 1);
            l.parent = grand;
            // The leaf takes the slot its parent had, so later colours with the same leading bits
            // end in it.
            nodes[size_t(grand)].child[parent_slot] = int16_t(~leaf);
            l.next = head[level - 1];
            head[level - 1] = leaf;
            if (int(leaves.size()) < max + 1) {
                compact_nodes();
                return;
            }
        }
        compact_nodes();
    }

    // Adds every other leaf child of `node` into `leaf` and removes those leaves.
    void merge_children(int16_t node, int16_t &leaf)
    {
        for (int s = 0; s < 8; ++s) {
            const int16_t c = nodes[size_t(node)].child[s];
            if (c == k_empty || c >= 0 || int16_t(~c) == leaf)
                continue;
            const int16_t other = int16_t(~c);
            // Fetched anew for each child, because `remove_leaf` may move records and change
            // `leaf`.
            Leaf &into = leaves[size_t(leaf)];
            const Leaf &from = leaves[size_t(other)];
            into.count += from.count;
            into.r += from.r;
            into.g += from.g;
            into.b += from.b;
            nodes[size_t(node)].child[s] = k_empty;
            --nodes[size_t(node)].children_count;
            remove_leaf(other, leaf);
        }
    }

    // Adds a colour with its pixel count, walking down from the root until it meets a leaf or
    // makes one at the current depth. Returns false only when the node array is full.
    bool insert(int r, int g, int b, uint32_t count)
    {
        int16_t node = 0;
        for (int level = 1; level <= depth; ++level) {
            const int bit = 8 - level;
            // One bit per channel, the highest at level 1. For (200, 100, 50) level 1 reads 1, 0,
            // 0 and takes slot 4; level 2 reads 1, 1, 0 and takes slot 6.
            const int s = (((r >> bit) & 1) << 2) | (((g >> bit) & 1) << 1) | ((b >> bit) & 1);
            const int16_t c = nodes[size_t(node)].child[s];
            if (c != k_empty && c < 0) {
                Leaf &l = leaves[size_t(~c)];
                l.count += count;
                l.r += uint64_t(count) * uint32_t(r);
                l.g += uint64_t(count) * uint32_t(g);
                l.b += uint64_t(count) * uint32_t(b);
                return true;
            }
            if (c != k_empty) {
                node = c;
                continue;
            }
            ++nodes[size_t(node)].children_count;
            if (level == depth) {
                const int16_t index = int16_t(leaves.size());
                // Put at the front of its level's chain, so `reduce` starts from the leaf linked
                // last.
                Leaf l{count, uint64_t(count) * uint32_t(r), uint64_t(count) * uint32_t(g),
                       uint64_t(count) * uint32_t(b), int16_t(level), head[level], node};
                leaves.push_back(l);
                head[level] = index;
                nodes[size_t(node)].child[s] = int16_t(~index);
                // Reducing as soon as the limit is passed by one keeps the leaf count from ever
                // going further.
                if (int(leaves.size()) == max + 1)
                    reduce();
                return true;
            }
            if (nodes.size() >= node_capacity)
                return false;
            nodes.push_back(new_node(node));
            const int16_t made = int16_t(nodes.size() - 1);
            nodes[size_t(node)].child[s] = made;
            node = made;
        }
        return true;
    }
};

// Feeds the used bins to the tree in bin order and writes the mean colour of each leaf. Returns -1
// when the tree runs out of nodes, which `end_quantiser` reports as lack of memory.
int octree(Quantiser *q, uint16_t *out, int max)
{
    Octree tree;
    // RGB bins carry five significant bits per channel, so deeper levels could not separate them.
    tree.init(q->kind == UI_IM_RGB ? 5 : 8, max);
    for (int bin = 0; bin < q->bins; ++bin) {
        const uint32_t count = q->histogram[bin];
        // Skipping empty bins also keeps every leaf's count above zero, which the divisions below
        // rely on.
        if (!count)
            continue;
        int r, g, b;
        bin_colour(q, bin, r, g, b);
        if (!tree.insert(r, g, b, count))
            return -1;
    }
    int made = 0;
    for (const Octree::Leaf &l : tree.leaves) {
        if (made == max)
            break;
        // The mean is rounded down to 8 bits before widening: a sum of 301 over 2 pixels gives
        // 150, stored as 38550.
        out[made * 3] = uint16_t(l.r / l.count * 257);
        out[made * 3 + 1] = uint16_t(l.g / l.count * 257);
        out[made * 3 + 2] = uint16_t(l.b / l.count * 257);
        ++made;
    }
    return made;
}

// Turns the histogram into the palette and frees it. If no histogram exists, any earlier result is
// dropped and success is returned. Method and limit are read here, so a change made during the
// copy still counts.
int end_quantiser(void *client)
{
    auto *q = static_cast<Quantiser *>(client);
    drop_result(q);
    if (!q->histogram)
        return 0;
    int non_empty = 0;
    for (int bin = 0; bin < q->bins; ++bin)
        if (q->histogram[bin])
            ++non_empty;
    const int max = q->max_colours;
    // When a method has to choose, this equals `max`, so the buffer holds as many colours as the
    // method may write. With a limit of zero nothing is allocated and the palette is empty.
    const int size = non_empty < max ? non_empty : max;
    int status = 0;
    uint16_t *colours = nullptr;
    int made = 0;
    if (size > 0) {
        colours = static_cast<uint16_t *>(layer_alloc(q->context, size_t(size) * 3 * sizeof(uint16_t)));
        if (!colours) {
            status = UI_IM_NO_MEMORY;
        } else if (non_empty <= max) {
            // Everything fits, so each used bin is taken exactly, in bin order, and the method
            // plays no part.
            for (int bin = 0; bin < q->bins; ++bin)
                if (q->histogram[bin])
                    bin_to_colour(q, bin, colours + made++ * 3);
        } else {
            // The methods use vectors, which throw when memory runs out. Catching that here turns
            // it into a status and lets the clean-up below run.
            try {
                if (q->method == UI_IMQ_POPULARITY)
                    made = popularity(q, colours, max);
                else if (q->method == UI_IMQ_MEDIAN_CUT)
                    made = (q->kind == UI_IM_GREY || q->kind == UI_IM_BILEVEL)
                               ? median_cut_grey(q, colours, max)
                               : median_cut_colour(q, colours, max);
                else
                    made = octree(q, colours, max);
            } catch (const std::bad_alloc &) {
                made = -1;
            }
            if (made < 0) {
                status = UI_IM_NO_MEMORY;
                made = 0;
            }
        }
    }
    layer_free(q->context, q->histogram);
    q->histogram = nullptr;
    // Set even when no colours were made, so the caller can tell an empty palette from a copy that
    // has not ended.
    q->result_present = 1;
    if (status || made == 0) {
        layer_free(q->context, colours);
        colours = nullptr;
        made = 0;
    }
    q->result_count = made;
    q->result_colours = colours;
    return status;
}

// The histogram may still be there if a copy was started but never ended. The quantiser itself
// must go last, since its context is needed for each call.
void destroy_quantiser(void *client)
{
    auto *q = static_cast<Quantiser *>(client);
    drop_result(q);
    layer_free(q->context, q->histogram);
    layer_free(q->context, q);
}

// The quantiser behind a sink, or null when the sink is not one.
Quantiser *quantiser_of(ut_context *context, ui_image_sink *sink)
{
    if (!sink)
        return nullptr;
    ui_image_sink_desc desc{};
    desc.mask = UI_IMK_DESTROY | UI_IMK_CLIENT;
    uiimkg(context, sink, &desc);
    // A sink is recognised by its destroy callback, which only `uiimqc` installs. The client data
    // is trusted as a Quantiser only after that match.
    return desc.destroy == destroy_quantiser ? static_cast<Quantiser *>(desc.client_data) : nullptr;
}

// Shared by creation and `uiimqs`. A palette bit or an unknown method is refused before anything
// changes. A real change drops the result, which no longer matches the settings; setting the same
// value again keeps it.
int apply_description(Quantiser *q, const ui_quantiser_desc *desc)
{
    if (desc->mask & UI_IMQ_PALETTE)
        return UI_IM_CANNOT_SET;
    if (desc->mask & UI_IMQ_METHOD) {
        if (desc->method < UI_IMQ_POPULARITY || desc->method > UI_IMQ_OCTREE)
            return UI_IM_BAD_VALUE;
        if (desc->method != q->method)
            drop_result(q);
        q->method = desc->method;
    }
    if (desc->mask & UI_IMQ_MAX_COLOURS) {
        // The limit is clamped rather than refused: 1000 becomes 256 and -5 becomes 0.
        int32_t max = desc->max_colours > 256 ? 256 : desc->max_colours;
        if (max < 0)
            max = 0;
        if (max != q->max_colours)
            drop_result(q);
        q->max_colours = max;
    }
    return UI_IM_OK;
}

} // namespace

extern "C" ui_image_sink *uiimqc(ut_context *context, const ui_quantiser_desc *desc)
{
    // Zeroed memory means no histogram, no result and a limit of 0, so without a given limit the
    // palettes are empty until `uiimqs` sets one.
    auto *q = static_cast<Quantiser *>(layer_alloc_zero(context, sizeof(Quantiser)));
    if (!q)
        return nullptr;
    q->context = context;
    if (desc) {
        // The palette word is an answer only; creation applies the other two.
        ui_quantiser_desc settable = *desc;
        settable.mask &= ~uint32_t(UI_IMQ_PALETTE);
        if (apply_description(q, &settable) != UI_IM_OK) {
            layer_free(context, q);
            return nullptr;
        }
    }
    ui_image_sink_desc sd{};
    // No row callback yet; `start_quantiser_rows` adds it for each copy.
    sd.mask = UI_IMK_START | UI_IMK_RESTRICT | UI_IMK_START_ROWS | UI_IMK_END | UI_IMK_DESTROY |
              UI_IMK_CLIENT;
    sd.start = start_quantiser;
    sd.restrict_request = restrict_quantiser_request;
    sd.start_rows = start_quantiser_rows;
    sd.end = end_quantiser;
    sd.destroy = destroy_quantiser;
    sd.client_data = q;
    q->sink = uiimkc(context, &sd);
    if (!q->sink) {
        // No sink has taken ownership, so the quantiser is freed directly; it holds no other
        // memory yet.
        layer_free(context, q);
        return nullptr;
    }
    return q->sink;
}

// Null and sinks of other types are ignored. The quantiser's memory is released by the sink's
// destroy callback, not here.
extern "C" void uiimqd(ut_context *context, ui_image_sink *sink)
{
    if (quantiser_of(context, sink))
        uiimkd(context, sink);
}

extern "C" int uiimqs(ut_context *context, ui_image_sink *sink, const ui_quantiser_desc *desc)
{
    Quantiser *q = quantiser_of(context, sink);
    if (!q || !desc)
        return UI_IM_FAILURE;
    return apply_description(q, desc);
}

// Fills the fields named in the mask. The palette is a copy from the layer's allocator, so it
// stays valid after the next copy or the sink's destruction; the caller returns it through
// `uiimqf`.
extern "C" int uiimqg(ut_context *context, ui_image_sink *sink, ui_quantiser_desc *desc)
{
    Quantiser *q = quantiser_of(context, sink);
    if (!q || !desc)
        return UI_IM_FAILURE;
    if (desc->mask & UI_IMQ_PALETTE) {
        ui_image_layer *layer = layer_of(context);
        if (!layer || !layer->allocate)
            return UI_IM_NO_MEMORY;
        auto *palette = static_cast<ui_colour_desc *>(
            layer->allocate(layer->client_data, sizeof(ui_colour_desc)));
        if (!palette)
            return UI_IM_NO_MEMORY;
        // A zero mask means that no finished result is held; with the bit set, a count of 0 is a
        // real, empty palette.
        palette->mask = q->result_present ? UI_CD_COLOURS : 0;
        palette->count = q->result_count;
        palette->colours = nullptr;
        if (q->result_count > 0) {
            const size_t bytes = size_t(q->result_count) * 3 * sizeof(uint16_t);
            palette->colours = static_cast<uint16_t *>(layer->allocate(layer->client_data, bytes));
            if (!palette->colours) {
                // The description is still untouched here, so a failure leaves no half-built
                // palette behind.
                layer->free(layer->client_data, palette);
                return UI_IM_NO_MEMORY;
            }
            std::memcpy(palette->colours, q->result_colours, bytes);
        }
        desc->palette = palette;
    }
    if (desc->mask & UI_IMQ_METHOD)
        desc->method = q->method;
    if (desc->mask & UI_IMQ_MAX_COLOURS)
        desc->max_colours = q->max_colours;
    return UI_IM_OK;
}

// Frees a palette from `uiimqg` with the allocator that made it, colours first because the pointer
// to them lies in the palette. The palette bit must still be set in the mask. Clearing the pointer
// makes a second call do nothing.
extern "C" void uiimqf(ut_context *context, ui_quantiser_desc *desc)
{
    if (!desc || !(desc->mask & UI_IMQ_PALETTE) || !desc->palette)
        return;
    ui_image_layer *layer = layer_of(context);
    if (!layer || !layer->free)
        return;
    if (desc->palette->colours)
        layer->free(layer->client_data, desc->palette->colours);
    layer->free(layer->client_data, desc->palette);
    desc->palette = nullptr;
}

// Clears mask bits other than the three known ones; the fields themselves are left alone.
extern "C" void uiimqu(ut_context *, ui_quantiser_desc *desc)
{
    if (desc)
        desc->mask &= UI_IMQ_METHOD | UI_IMQ_MAX_COLOURS | UI_IMQ_PALETTE;
}
