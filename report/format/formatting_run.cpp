// The formatting run: start, page loop, held pages, progress checks and finish, with the
// placement of frames, repeating frames, fields and text boilerplate onto pages and the page
// recorder that keeps what was placed (page, object, x, y, text) until pages are drawn.
//
//   fmt_start_run          state, shared virtual-memory file, reference preparation, trigger
//   fmt_format_next_page   formats until a page is complete; stops on the page limit (1812),
//                          an object that can never fit (1814), a false trigger, or cancel
//   fmt_release_pages      gives up what the run keeps of pages the output run has drawn
//   fmt_finish_run         after-report trigger, pages, the virtual-memory file
//
// States of a run (phase): 0 started, 1 header pages, 2 body pages, 3 trailer pages, 4 complete;
// 100 to 103 stopped (error, page limit, unfit object, cancel). The phase only grows.
//
// Invariants:
//   1. A page is complete when it is in the page list and neither it nor an earlier page is
//      held; a page that shows a value known only later (total pages) is held until the value
//      is filled in.
//   2. A record of a repeating frame that is partly placed goes on where it stopped on the next
//      page; a record read but not placed at all is given back to its source (restored from
//      the look-ahead state saved before it was read) or, for a source without one, stays
//      current for the next page.
//   3. A computed field outside any group (a page total) is filled in after every other object
//      of its page is placed, so it counts exactly the page's records.
//   4. Runs that share a virtual-memory file share it through one record with a use count:
//      each finish gives up its use and the last one destroys the file.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <tuple>
#include <memory>
#include <new>
#include <string>
#include <unordered_map>
#include <vector>

#include "ca_check.h"
#include "ca_context.h"
#include "datacache/ca_vm.h"
#include "format.h"
#include "format_internal.h"
#include "bridge.h"
#include "quendal_limits.h"
#include "run_model.h"

namespace {

struct extent {
    int32_t x0 = 0, x1 = 0, y0 = 0, y1 = 0;
    int32_t width() const { return x1 - x0; }
    int32_t height() const { return y1 - y0; }
};

struct instance {
    bool has_text = false;
    bool done = false;
    bool first_page = true;
    bool record_current = false;
    bool records_ended = false;     // the source said there are no more records
    int64_t kept_progress = 0;      // placements of records walked again (continuation 1, 2)
    uint64_t record_serial = 0;     // the run's number of the current record
    int32_t first_placed = 0;       // the page where it first placed something, 0 none yet
    uint8_t decided = 0;            // whether it prints: 0 not decided yet, 1 it prints, 2 not
    bool continuing = false;        // the current record is partly placed and goes on next page
    uint16_t next_child = 0;
    uint16_t record_next_child = 0; // where the continuing record's enclosed objects resume
    std::vector<uint16_t> record_waiting;  // and those that go on with its next part
    uint16_t status = 36;
    int64_t records = 0;
    txt_position position{};
    extent used;                    // what its last placement took
    int32_t used_page = 0;          // the page of that placement
    // Enclosed objects that go on with the enclosing object's next part: those printed only
    // with its last part while it is not there yet, and those whose place ran out.
    std::vector<uint16_t> waiting;
    lout_text out{};
    bpref_reference *copies = nullptr;
    uint16_t copy_count = 0;
    // A boilerplate's printer codes at their places in its substituted text (character mode).
    bpref_code_list *codes = nullptr;
    // What its format trigger set (SET_ATTR), or null.
    std::unique_ptr<fmt_trigger_attributes> attributes;
    bool retired = false;           // forgotten, its node kept for the next one (fmt_instances)
};

void free_instance(run_context *rc, instance &inst);

// The formatting instances of layout objects by object. Hashed: a run looks its objects up
// for every record, and nothing walks them in an order of their own (they are only freed).
// A report has a few dozen objects, each looked up many times for every record, so a small
// table of the instances last found stands in front of the hash: a node's instance stays
// where it is until the node leaves the map, and each way out forgets its slot. An object's
// slot is its number in the run, and a record's repetition's the number after all of the
// run's objects: by address, objects of one record took one slot turn about, as often as
// the heap's layout made them meet.
// A repeating frame's new record forgets the instances of its enclosed objects and makes them
// again at once, so a forgotten instance keeps its node and slot, retired: it counts as none
// until it is asked for again, when it starts as a new one, with the segment block and line
// array the last one left it (free_instance gives them up with the node).
class fmt_instances {
    using map_type = std::unordered_map<const fmt_lobj *, instance>;
    struct slot {
        const fmt_lobj *object = nullptr;
        instance *inst = nullptr;
    };
    static constexpr int kSlotBits = 6;
    map_type map_;
    slot slots_[1 << kSlotBits] = {};

    static size_t slot_of(const fmt_lobj *object) { return object->run_order & ((1u << kSlotBits) - 1); }
    void forget(const fmt_lobj *object)
    {
        slot &s = slots_[slot_of(object)];
        if (s.object == object)
            s = slot{};
    }
    void forget_all() { std::fill(std::begin(slots_), std::end(slots_), slot{}); }
    // The object's node, retired or not, or null.
    instance *placed(const fmt_lobj *object)
    {
        slot &s = slots_[slot_of(object)];
        if (s.object == object && s.inst)
            return s.inst;
        iterator at = map_.find(object);
        if (at == map_.end())
            return nullptr;
        s = slot{object, &at->second};
        return s.inst;
    }

    // Out of line: the lookup that finds its slot stays a few instructions where it is made.
    [[gnu::noinline]] instance *found_or_made(const fmt_lobj *object)
    {
        instance *inst = placed(object);
        if (!inst) {
            inst = &map_.emplace(object, instance{}).first->second;
            slots_[slot_of(object)] = slot{object, inst};
        }
        return inst;
    }

public:
    using iterator = map_type::iterator;
    using node_type = map_type::node_type;

    fmt_instances() = default;
    fmt_instances(fmt_instances &&from) noexcept : map_(std::move(from.map_))
    {
        std::copy(std::begin(from.slots_), std::end(from.slots_), slots_);
        from.forget_all();
    }
    fmt_instances &operator=(fmt_instances &&from) noexcept
    {
        map_ = std::move(from.map_);
        std::copy(std::begin(from.slots_), std::end(from.slots_), slots_);
        from.forget_all();
        return *this;
    }
    fmt_instances(const fmt_instances &) = delete;
    fmt_instances &operator=(const fmt_instances &) = delete;

    instance &operator[](const fmt_lobj *object)
    {
        const slot &s = slots_[slot_of(object)];
        instance *inst = s.object == object && s.inst ? s.inst : found_or_made(object);
        inst->retired = false;
        return *inst;
    }
    // The object's instance, or null when it has none.
    instance *lookup(const fmt_lobj *object)
    {
        instance *inst = placed(object);
        return inst && !inst->retired ? inst : nullptr;
    }
    iterator find(const fmt_lobj *object)
    {
        iterator at = map_.find(object);
        return at != map_.end() && at->second.retired ? map_.end() : at;
    }
    map_type::const_iterator find(const fmt_lobj *object) const
    {
        map_type::const_iterator at = map_.find(object);
        return at != map_.end() && at->second.retired ? map_.end() : at;
    }
    // Every node, retired ones too (those hold nothing to free).
    iterator begin() { return map_.begin(); }
    iterator end() { return map_.end(); }
    map_type::const_iterator end() const { return map_.end(); }
    bool empty() const { return map_.empty(); }
    // Forgets an instance (one of this map's, not retired; its own texts and lists already
    // freed but for the room it keeps, `kept`: an emptied segment block and line array).
    static void retire(instance &inst, const lout_text &kept = lout_text{})
    {
        // Made again in place by its members' own initial values: a cleared temporary to
        // assign from cost a block clear of the whole record for each object of each record.
        std::destroy_at(&inst);
        ::new (static_cast<void *>(&inst)) instance;
        inst.retired = true;
        inst.out.segments = kept.segments;
        inst.out.segment_room = kept.segment_room;
        inst.out.lines = kept.lines;
        inst.out.line_capacity = kept.line_capacity;
    }
    void retire(const fmt_lobj *object)
    {
        if (instance *inst = lookup(object))
            retire(*inst);
    }
    node_type extract(iterator at)
    {
        forget(at->first);
        return map_.extract(at);
    }
    // Takes an instance moved out of another map; it stands in for a retired one of its object.
    void insert(run_context *rc, node_type &&node)
    {
        iterator at = map_.find(node.key());
        if (at != map_.end() && at->second.retired) {
            free_instance(rc, at->second);
            forget(at->first);
            map_.erase(at);
        }
        map_.insert(std::move(node));
    }
    void clear()
    {
        forget_all();
        map_.clear();
    }
};

// A record of a repeating frame in continuation mode 1 or 2 walked again on the next page: the
// formatting state of its enclosed objects, where they go on, its serial, and the positions
// of its record and of the frames inside it where they stopped (outermost first; none for a
// source without look-ahead), which the walk puts back for its time.
struct kept_record {
    fmt_instances instances;
    // The kept records of the frames inside it that go on themselves: its own, not those of
    // the frame's other records.
    std::vector<std::pair<const fmt_lobj *, std::vector<kept_record>>> inner;
    uint16_t next_child = 0;
    std::vector<uint16_t> waiting;
    uint64_t serial = 0;
    bool complete = false;
    std::vector<fmt_group_state *> positions;
};

// The frames a text was placed in, outermost first, each with its current record's serial
// for a repeating frame (0 for a frame). Reports nest a few frames deep, so the path of every
// placed line lives inside the line: a heap block each was a good part of formatting a page.
class frame_path_list {
public:
    struct value_type {
        const fmt_lobj *frame;
        uint64_t serial;
        bool operator==(const value_type &) const = default;
    };
    frame_path_list() = default;
    frame_path_list(const frame_path_list &from) { *this = from; }
    frame_path_list &operator=(const frame_path_list &from)
    {
        if (this == &from)
            return *this;
        if (from.size_ <= kInline) {
            outer_.clear();
            copy_inline(from);
        } else {
            resize(from.size());
            std::copy(from.begin(), from.end(), begin());
        }
        return *this;
    }
    frame_path_list(frame_path_list &&from) noexcept { *this = std::move(from); }
    frame_path_list &operator=(frame_path_list &&from) noexcept
    {
        if (this != &from) {
            if (from.size_ > kInline) {
                outer_ = std::move(from.outer_);
            } else {
                outer_.clear();
                copy_inline(from);
            }
            size_ = from.size_;
            from.size_ = 0;
            from.outer_.clear();
        }
        return *this;
    }
    size_t size() const { return size_; }
    size_t capacity() const { return size_ > kInline ? outer_.capacity() : kInline; }
    value_type *begin() { return size_ > kInline ? outer_.data() : inline_; }
    value_type *end() { return begin() + size_; }
    const value_type *begin() const { return size_ > kInline ? outer_.data() : inline_; }
    const value_type *end() const { return begin() + size_; }
    const value_type &operator[](size_t i) const { return begin()[i]; }
    void resize(size_t n)
    {
        if (n > kInline) {
            if (size_ <= kInline)
                outer_.assign(inline_, inline_ + size_);
            outer_.resize(n);
        } else if (size_ > kInline) {
            std::copy(outer_.begin(), outer_.begin() + static_cast<std::ptrdiff_t>(n), inline_);
            outer_.clear();
        }
        size_ = n;
    }
    void push_back(const value_type &v)
    {
        resize(size_ + 1);
        begin()[size_ - 1] = v;
    }

private:
    static constexpr size_t kInline = 4;
    // The inline room copied whole, as bytes of a known length: a copy of only the frames in
    // use is a call to the library's copy, and placed texts are moved about by the page.
    void copy_inline(const frame_path_list &from)
    {
        std::memcpy(static_cast<void *>(inline_), from.inline_, sizeof inline_);
        size_ = from.size_;
    }
    // Only the first size_ are ever read: left as they are, not cleared for every text placed.
    value_type inline_[kInline];
    std::vector<value_type> outer_;
    size_t size_ = 0;
};

struct pending_text {
    // Made member by member: one made empty by the language's rule for a plain aggregate is
    // cleared whole first, a slow string store of its few hundred bytes for every text placed.
    pending_text(const char *object = nullptr, int32_t x = 0, int32_t y = 0, std::string text = {}, int32_t rise = 0)
        : object(object), x(x), y(y), text(std::move(text)), rise(rise)
    {
    }
    const char *object;
    int32_t x, y;
    std::string text;
    // The line's top below its cell's top (fmt_placed::rise).
    int32_t rise;
    // A value still to come: the handle its deferred entries name this text by (negative),
    // 0 once it is filled in or for a text that waits for nothing.
    int64_t output = 0;
    int16_t angle = 0;
    int32_t centre_x = 0, centre_y = 0;
    const fmt_look *look = nullptr;
    int32_t width = 0;
    std::vector<fmt_placed_code> codes{};
    frame_path_list path;
    // Read back from a written-out page with the frames of the text before it (one placed anew
    // passed by), which it then does not hold: the texts of a record share their frames, and
    // each copied and compared again was a good part of reading a page back.
    bool same_path = false;
    const fmt_lobj *layout = nullptr;
    bool drawn = false;
    bool in_margin = false;  // a margin's value filled in at the page's end, after the body's texts
    // Its page-end value was placed anew: it stays where it is, and whatever reads the page
    // passes it by, so that no later text moves for it.
    bool replaced = false;
    // The object's link texts (link tag, bookmark, action, hyperlink) its output takes.
    std::string links[4]{};
    // A button's values of its record (fmt_button_values).
    std::string action_values{};
};

// The progress snapshot: one node per layout object that has a formatting instance, in the
// shape of the layout tree (first chain: the enclosed objects; next: the following sibling).
struct progress_node {
    uint16_t kind = 0;
    progress_node *first_chain = nullptr, *next = nullptr;
    uint16_t state = 0;             // 1 not started, 2 under way, 16 finished
    int32_t extent[5] = {};         // empty flag, x low, x high, y low, y high
    int32_t position[2] = {};       // a frame's or repetition's next enclosed object, continuing flag
    int64_t records = 0;            // a repeating frame's records taken
    uint8_t text_flag = 0;          // texts: still on their first page
    uint32_t text_words[4] = {};    // where the text goes on: segment, offset, run, characters left
};

struct vm_share {
    ca_virtual_memory *vm;
    int32_t uses;
};

struct place_result {
    bool placed = false;
    bool complete = false;
    uint16_t status = 36;
    extent used;
};

// The tables an output tree finds its nodes by while a page's tree is built, kept by the run
// from page to page: made anew for every page, the node table alone was a block of tens of
// kilobytes allocated and cleared each time.
using output_key = std::tuple<lout_instance *, const fmt_lobj *, uint16_t, uint64_t>;
struct output_tree_tables {
    using key = output_key;
    struct key_hash {
        size_t operator()(const key &k) const
        {
            const uint64_t h = reinterpret_cast<uintptr_t>(std::get<0>(k)) * 0x9E3779B97F4A7C15ull ^
                               reinterpret_cast<uintptr_t>(std::get<1>(k)) * 0xC2B2AE3D27D4EB4Full ^
                               (uint64_t(std::get<2>(k)) << 48) ^ std::get<3>(k) * 0x165667B19E3779F9ull;
            return static_cast<size_t>(h ^ (h >> 29));
        }
    };
    // The nodes made so far by their keys, open-addressed in one block: a page makes a node
    // for nearly every text it placed, and a node of a hash map each was a heap block each.
    struct made_table {
        struct entry {
            key k;
            lout_instance *node = nullptr;
            uint32_t stamp = 0;  // in use on the page whose stamp it holds
        };
        std::vector<entry> entries;
        size_t count = 0;
        uint32_t now = 1;
        // Empty for the next page without touching its entries.
        void clear()
        {
            count = 0;
            if (++now == 0) {
                entries.assign(entries.size(), entry{});
                now = 1;
            }
        }
        // Taken in place where a node is found: nearly every probe is the first of its key, an
        // empty slot at once, and the call cost about as much as the probe.
        [[gnu::always_inline]] lout_instance *&operator[](const key &k)
        {
            if (2 * (count + 1) > entries.size())
                grow();
            const size_t mask = entries.size() - 1;
            for (size_t at = key_hash{}(k) & mask;; at = (at + 1) & mask) {
                entry &e = entries[at];
                if (e.stamp != now) {
                    e = entry{k, nullptr, now};
                    ++count;
                    return e.node;
                }
                if (e.k == k)
                    return e.node;
            }
        }
        void grow() { resize(std::max<size_t>(64, 2 * entries.size())); }
        // Room for `nodes` nodes at once: a table grown page by page from its least was most
        // of the time spent finding the nodes.
        void reserve(size_t nodes)
        {
            size_t size = std::max<size_t>(64, entries.size());
            while (size < 2 * nodes)
                size *= 2;
            if (size > entries.size())
                resize(size);
        }
        void resize(size_t size)
        {
            std::vector<entry> old = std::move(entries);
            entries.assign(size, entry{});
            count = 0;
            const uint32_t stamp = now;
            now = 1;
            for (entry &e : old)
                if (e.stamp == stamp)
                    (*this)[e.k] = e.node;
        }
    };
    made_table made{};
    // The nodes the text before took, step by step down its path: the texts of one record
    // mostly share their whole path, which is then found without a search.
    std::vector<std::pair<key, lout_instance *>> last{};
    // Step by step, the chain a node was last added to and that node's link: a chain grows
    // at its end, which is then found without walking the chain.
    std::vector<std::pair<lout_instance **, lout_instance **>> tails{};
};

// A text of a page being read back, already where its recorder entry keeps it (the page's block
// of texts, or a value's own block), and its length.
struct kept_text {
    char *text;
    size_t size;
};

// A complete page the run keeps until the output run has drawn it: its recorder entries and
// output trees, or, for a page held for a value still to come, its placed texts as placed (the
// first megabyte of them) or packed into bytes (a few megabytes of them in memory, the rest in
// the run's virtual-memory file) and
// made into entries and trees again when the page is drawn, so that the pages a report
// holds do not stay in memory.
struct kept_page {
    size_t first = 0;                           // its first recorder entry
    size_t count = 0;
    std::vector<fmt_placed> entries{};          // unpacked
    // The texts of the entries made when it was unpacked, one block for the page; a text
    // filled in later is a block of its own.
    std::unique_ptr<char[]> texts{};
    size_t texts_size = 0;
    bool owns_text(const char *text) const { return texts && text >= texts.get() && text < texts.get() + texts_size; }
    lout_instance *trees[2] = {};               // unpacked: margin, body
    bool packed = false;
    std::string bytes{};                        // packed in memory
    std::vector<ca_memory_handle *> chunks{};   // packed in the file, in blocks
    size_t written = 0;
    // Packed, and not yet encoded: its placed texts as they were placed, while few enough
    // of them wait (a short report's pages), with the memory counted for them.
    std::vector<pending_text> held{};
    size_t held_size = 0;
    // Packed: the entries that take a value later, by their index, in order.
    std::vector<std::pair<size_t, fmt_placed>> waiting{};
    // Packed into bytes: the room its texts take in one block, each with its end.
    size_t text_bytes = 0;

    fmt_placed *waiting_entry(size_t index)
    {
        auto at = std::lower_bound(waiting.begin(), waiting.end(), index,
                                   [](const std::pair<size_t, fmt_placed> &w, size_t i) { return w.first < i; });
        return at == waiting.end() || at->first != index ? nullptr : &at->second;
    }
};

// The kept pages in page order from the oldest not yet given up. Pages come at the end and are
// given up from the front, so a deque holds them without a tree node each: a long report's
// held pages cost the heap no more than their count of blocks.
struct kept_page_list {
    std::deque<kept_page> pages;
    int32_t first_number = 1;

    kept_page *find(int32_t number)
    {
        if (number < first_number || int64_t(number) - first_number >= int64_t(pages.size()))
            return nullptr;
        return &pages[static_cast<size_t>(number - first_number)];
    }
    // The next page's place (numbers follow one another).
    kept_page &add(int32_t number)
    {
        if (pages.empty())
            first_number = number;
        return pages.emplace_back();
    }
    // The page whose entries hold recorder entry `index` (the last one starting at or before
    // it), and its number; null when none does.
    kept_page *holding(size_t index, int32_t *number)
    {
        // The output run draws the oldest page kept, so its entries are mostly asked for first.
        if (!pages.empty() && index >= pages.front().first &&
            (pages.size() == 1 || index < pages[1].first)) {
            *number = first_number;
            return &pages.front();
        }
        auto at = std::upper_bound(pages.begin(), pages.end(), index,
                                   [](size_t i, const kept_page &k) { return i < k.first; });
        if (at == pages.begin())
            return nullptr;
        --at;
        *number = first_number + static_cast<int32_t>(at - pages.begin());
        return &*at;
    }
    void pop_front()
    {
        pages.pop_front();
        ++first_number;
    }
};

} // namespace

struct fmt_run_data {
    fmt_report report{};
    int32_t bitmap = 0;
    int32_t destination = 0;
    uint16_t phase = FMT_STARTED;
    int32_t page_number = 0;
    int32_t logical_pages = 0;
    int32_t physical_total = 0;
    int32_t page_count = 0;                  // the page list
    std::vector<int32_t> held;               // held pages, oldest first
    // The deferred values: entries name a text of the page being formatted by its handle
    // (negative) and, once the page is complete, its recorder entry (its index).
    defer_lists deferred{};
    int64_t outputs = 0;                     // handles given so far
    uint64_t record_serials = 0;             // records made current so far
    uint64_t enclosing_record = 0;           // the serial of the repetition being placed, or 0
    bool repetition_first = true;            // the repetition being placed starts its record
    std::vector<pgnum_counter> counters;     // one per field of a page source
    std::map<const fmt_lobj *, size_t> counter_of;
    std::multimap<const fmt_lobj *, size_t> reset_counters;  // counters by the frame that resets them
    pgnum_layout panels{};
    // The recorder and output-instance trees by page; pages the output run has drawn are
    // given up, so what a run keeps does not grow with the report.
    kept_page_list kept_pages;
    size_t placed_total = 0;                   // recorder entries made so far
    size_t packed_in_memory = 0;               // bytes of packed pages kept in memory
    size_t held_in_memory = 0;                 // bytes of packed pages kept unencoded
    std::string page_bytes;                    // the page writer's room, kept from page to page
    std::string page_read_bytes;               // the room a page read back from the file is gathered in
    // The frames being placed, outermost first, each with its instance: a frame's instance
    // stays where it is while the frame is placed, and every text placed reads the current
    // records of the repeating frames around it.
    std::vector<std::pair<const fmt_lobj *, const instance *>> frames;
    // The escapes each page took when it was created (before-page, after-page), by page.
    struct page_escapes {
        std::string text[2];
        uint8_t type[2] = {};
    };
    std::vector<page_escapes> escapes;
    std::vector<pending_text> page;          // what the page being formatted placed so far
    // A written-out page's texts while it is read in, kept from page to page so that their
    // strings and lists keep their room, where each text was read to, and the room they are
    // read into.
    std::vector<pending_text> unpacked;
    std::vector<kept_text> unpacked_texts;
    std::string unpacked_text_bytes;
    output_tree_tables tree_tables[2];  // the margin's and the body's
    size_t body_start = 0;                   // entries of the page before its body's
    fmt_instances instances;
    // The records repeating frames of continuation modes 1 and 2 walk again on the next page.
    std::map<const fmt_lobj *, std::vector<kept_record>> kept;
    // Where fixed-position objects were first placed completely, from their enclosing
    // object's origin; kept across the resets of their instances.
    std::map<const fmt_lobj *, std::pair<int32_t, int32_t>> fixed_at;
    std::vector<fmt_lobj *> objects;         // every object of the four regions
    bool has_snapshot = false;
    progress_node *snapshot[4] = {};         // header, trailer, body and margin
    bool filling_page_end = false;
    vm_share *vm = nullptr;
    uint32_t failure = 0;                    // a format trigger's failure, ends the page
    // The looks format triggers gave placed texts, kept as long as the recorder.
    std::deque<fmt_look> looks;
    // The bridge's SET_ATTR receiver before the run installed its own.
    guq_set_attr_fn previous_receiver = nullptr;
    void *previous_receiver_data = nullptr;
    int32_t previous_character_mode = 0;
    guq_set_field_fn previous_field_receiver = nullptr;
};

namespace {

fmt_run_data *run_of(run_context *rc)
{
    fmt_state *state = fmt_current_state(rc);
    return state ? state->run : nullptr;
}

uint32_t push(run_context *rc, uint32_t code)
{
    caxer0push(rc->ca, code);
    return code;
}

uint32_t cancel_check(run_context *rc)
{
    if (rc->cancel_check) {
        if (int32_t code = rc->cancel_check(rc))
            return push(rc, static_cast<uint32_t>(code));
    }
    return 0;
}

void collect(fmt_run_data *run, fmt_lobj *object)
{
    if (!object)
        return;
    run->objects.push_back(object);
    object->run_order = static_cast<uint16_t>(run->objects.size());
    for (uint16_t i = 0; i < object->child_count; ++i)
        collect(run, object->children[i]);
}

// Every instance freed is dropped or made again at once after, so only what it holds is given
// up: a record's reset frees each of its objects' instances, most of which hold none of these
// parts (their text block and lines are kept for the next record), and a call for each part
// that is not there was a good part of the reset.
void free_instance(run_context *rc, instance &inst)
{
    if (inst.out.segments)
        text_free_segments(rc, inst.out.segments, inst.out.segment_count);
    if (inst.out.lines)
        lout_text_free_lines(rc, &inst.out);
    if (inst.copies)
        bpref_free_states(rc, inst.copies, inst.copy_count);
    if (inst.codes)
        bppc_list_free(rc, &inst.codes);
    if (inst.attributes)
        fmt_free_attributes(rc, inst.attributes.release());
}

void release_positions(run_context *rc, std::vector<fmt_group_state *> &positions)
{
    for (fmt_group_state *&h : positions)
        grpstate_release(rc, &h);
    positions.clear();
}

// Puts saved positions back, outermost first, and gives them up.
void restore_positions(run_context *rc, std::vector<fmt_group_state *> &positions)
{
    for (fmt_group_state *h : positions)
        grpstate_restore(rc, h, 0);
    release_positions(rc, positions);
}

void free_kept(run_context *rc, std::vector<kept_record> &kept)
{
    for (kept_record &k : kept) {
        for (auto &[object, inst] : k.instances)
            free_instance(rc, inst);
        release_positions(rc, k.positions);
        for (auto &[object, records] : k.inner)
            free_kept(rc, records);
    }
    kept.clear();
}

// Forgets an object's formatting state and its enclosed objects'; forget_fixed also forgets
// where fixed-position objects were placed (a new record of a repeating frame starts afresh,
// while the margin of a new page keeps them).
void place_reset_subtree(fmt_run_data *run, run_context *rc, const fmt_lobj *object, bool forget_fixed = false)
{
    if (forget_fixed && !run->fixed_at.empty())
        run->fixed_at.erase(object);
    if (instance *inst = run->instances.lookup(object)) {
        // The object's next record makes its value in the same block and fits it into the
        // same lines, when they are large enough.
        lout_text kept{};
        if (inst->out.segment_room) {
            for (uint16_t i = 0; i < inst->out.segment_count; ++i)
                txt_segment_release(rc, &inst->out.segments[i]);
            kept.segments = inst->out.segments;
            kept.segment_room = inst->out.segment_room;
            inst->out.segments = nullptr;
            inst->out.segment_count = 0;
        }
        if (inst->out.lines) {
            std::memset(inst->out.lines, 0, inst->out.line_capacity * sizeof(txt_line));
            kept.lines = inst->out.lines;
            kept.line_capacity = inst->out.line_capacity;
            inst->out.lines = nullptr;
        }
        free_instance(rc, *inst);
        fmt_instances::retire(*inst, kept);
    }
    if (!run->kept.empty()) {
        auto kept = run->kept.find(object);
        if (kept != run->kept.end()) {
            free_kept(rc, kept->second);
            run->kept.erase(kept);
        }
    }
    for (uint16_t i = 0; i < object->child_count; ++i)
        place_reset_subtree(run, rc, object->children[i], forget_fixed);
}

void progress_free(progress_node *node)
{
    while (node) {
        progress_free(node->first_chain);
        progress_node *next = node->next;
        delete node;
        node = next;
    }
}

template <typename T, typename U>
void compare_store(T &stored, const U &now, bool *changed)
{
    if (stored != static_cast<T>(now)) {
        stored = static_cast<T>(now);
        *changed = true;
    }
}

// Brings the snapshot of an object, its enclosed objects and its following siblings up to date
// with the run's instances; *changed is set when anything differed.
void progress_compare(const fmt_run_data *run, fmt_lobj *const *objects, uint16_t count, progress_node **node,
                      bool *changed)
{
    for (uint16_t i = 0; i < count; ++i, node = &(*node)->next) {
        const fmt_lobj *object = objects[i];
        if (!*node) {
            *node = new progress_node;
            (*node)->kind = object->kind;
            *changed = true;
        }
        progress_node *n = *node;
        auto found = run->instances.find(object);
        const instance *inst = found == run->instances.end() ? nullptr : &found->second;
        compare_store(n->state, !inst ? 1 : inst->done ? 16 : 2, changed);
        if (n->state == 1 || n->state == 16)
            continue;
        const extent &e = inst->used;
        const int32_t words[5] = {e.width() <= 0 && e.height() <= 0, e.x0, e.x1, e.y0, e.y1};
        for (int k = 0; k < 5; ++k)
            compare_store(n->extent[k], words[k], changed);
        switch (object->kind) {
        case LOBJ_REPEATING_FRAME:
            compare_store(n->records, inst->records + inst->kept_progress, changed);
            compare_store(n->position[0], inst->record_next_child, changed);
            compare_store(n->position[1], inst->continuing || inst->record_current, changed);
            break;
        case LOBJ_FRAME:
            compare_store(n->position[0], inst->next_child, changed);
            break;
        case LOBJ_TEXT:
        case LOBJ_FIELD: {
            compare_store(n->text_flag, inst->first_page, changed);
            const uint32_t at[4] = {inst->position.segment, inst->position.offset, inst->position.run,
                                    inst->position.left};
            for (int k = 0; k < 4; ++k)
                compare_store(n->text_words[k], at[k], changed);
            break;
        }
        default:
            break;
        }
        progress_compare(run, object->children, object->child_count, &n->first_chain, changed);
    }
    // Objects that are gone take their nodes with them.
    if (*node) {
        progress_free(*node);
        *node = nullptr;
        *changed = true;
    }
}

// Compares the snapshot of every region with the instances: whether formatting moved on.
bool progress_moved(fmt_run_data *run)
{
    bool changed = false;
    const fmt_report &r = run->report;
    fmt_lobj *roots[4] = {r.header, r.trailer, r.body, r.margin};
    for (int k = 0; k < 4; ++k)
        if (roots[k])
            progress_compare(run, &roots[k], 1, &run->snapshot[k], &changed);
    return changed;
}

uint32_t note_to_1814(run_context *rc)
{
    fmt_state *state = fmt_current_state(rc);
    errfr_frame *frame = errfr_create(rc);
    errfr_set_code(rc, frame, 1814);
    errfr_set_arg_text(rc, frame, 0, state && state->unfit_object ? state->unfit_object : "");
    const int32_t code = state ? state->unfit_code : 0;
    if (code >= 1 && code <= 3)
        errfr_set_arg_message(rc, frame, 1, 32519 + code);
    errfr_raise(rc, frame);
    errfr_destroy(rc, frame);
    return 1814;
}

// ---- Placement ----------------------------------------------------------------------------

// Runs an object's format trigger as format-trigger code (the run's language bridge, when it
// has one, says so to the report package) with the object as the formatter's current object; a
// failure is kept for the page loop and counts as not printing.
bool format_trigger_prints(run_context *rc, fmt_run_data *run, const fmt_lobj *object)
{
    if (!object->format_trigger || run->failure)
        return !run->failure;
    qro_bridge *bridge = rc->bridge;
    const int32_t previous_kind = bridge ? bridge->trigger_kind : 0;
    if (bridge) {
        bridge->trigger_kind = QRO_TRIGGERS_FORMAT;
        bridge->page_number = run->page_count + 1;
    }
    fmt_state *state = fmt_current_state(rc);
    state->current_object = object;
    uint8_t prints = 1;
    const uint32_t status = object->format_trigger(rc, object, object->trigger_user, &prints);
    state->current_object = nullptr;
    if (bridge)
        bridge->trigger_kind = previous_kind;
    if (status) {
        run->failure = status;
        return false;
    }
    return prints != 0;
}

place_result place_layout_object(run_context *rc, fmt_run_data *run, fmt_lobj *object, const extent &area);

fmt_extent to_fmt(const extent &e)
{
    return fmt_extent{0, e.x0, e.x1, e.y0, e.y1};
}

// Written into the placed text's own path, sized once: made apart and moved in, the path was
// built a frame at a time and then copied whole for every text placed.
void frame_path(fmt_run_data *run, frame_path_list &path)
{
    path.resize(run->frames.size());
    frame_path_list::value_type *at = path.begin();
    for (const auto &[frame, inst] : run->frames)
        *at++ = {frame, frame->kind == LOBJ_REPEATING_FRAME ? inst->record_serial : 0};
}

// The printer codes inside a fitted line: each goes to the cell after the run it follows.
std::vector<fmt_placed_code> line_codes(run_context *rc, const instance &inst, const txt_line &line)
{
    std::vector<fmt_placed_code> codes;
    if (line.segment >= inst.out.segment_count)
        return codes;
    const txt_run *runs = inst.out.segments[line.segment].runs;
    // Characters of the segment before each run, and before the line.
    std::vector<uint32_t> before{0};
    for (const txt_run *r = runs; r && r->count; ++r)
        before.push_back(before.back() + r->count);
    const uint32_t start = txt_char_count(rc, line.scanner.text, line.scanner.offset);
    for (uint16_t i = 0; i < inst.codes->count; ++i) {
        const bpref_code &c = inst.codes->entries[i];
        if (c.out_segment != line.segment || c.out_run >= before.size())
            continue;
        const uint32_t at = before[c.out_run];
        if (at >= start && at <= start + line.chars)
            codes.push_back(fmt_placed_code{static_cast<int32_t>(at - start), c.number});
    }
    return codes;
}

// The recorder's copy of a line's codes (null for none).
fmt_placed_code *copy_codes(const std::vector<fmt_placed_code> &codes)
{
    if (codes.empty())
        return nullptr;
    auto *copy = static_cast<fmt_placed_code *>(std::malloc(codes.size() * sizeof(fmt_placed_code)));
    if (copy)
        std::memcpy(copy, codes.data(), codes.size() * sizeof(fmt_placed_code));
    return copy;
}

// The fitted lines of a text at the place of its text rectangle, which is `width` wide; a
// turned text's lines keep the angle and the rectangle's centre they are turned about.
void record_lines(run_context *rc, fmt_run_data *run, const fmt_lobj *object, const instance &inst, const extent &at,
                  int32_t width, bool character_mode, int16_t angle = 0)
{
    const fmt_look *look = nullptr;
    const fmt_state *state = fmt_current_state(rc);
    const int32_t cell_height = state ? state->cell_height : 0;
    if (inst.attributes && inst.attributes->look.mask) {
        run->looks.push_back(inst.attributes->look);
        look = &run->looks.back();
    }
    for (uint16_t i = 0; i < inst.out.line_count; ++i) {
        const txt_line &line = inst.out.lines[i];
        const char *start = line.scanner.text + line.scanner.offset;
        size_t length = txt_char_bytes(rc, start, line.scanner.limit - line.scanner.offset, line.chars);
        while (length && start[length - 1] == ' ')
            --length;
        int32_t y = character_mode ? at.y0 + i : at.y0 + line.baseline;
        int32_t rise = 0;
        if (character_mode && cell_height > 0) {
            // Stacked by their fonts' heights: the line's top is its baseline less its ascent.
            const int32_t top = std::max(0, line.baseline - line.ascent);
            y = at.y0 + top / cell_height;
            rise = top % cell_height;
        }
        // Made where the page keeps it: a placed text is a few hundred bytes, each moved once more
        // was a good part of placing it. Its line is made with it: an empty text given a line
        // afterwards took the string's general replacing.
        pending_text &placed = run->page.emplace_back(object->name, at.x0, y, std::string(start, length), rise);
        placed.look = look;
        placed.width = width;
        if (character_mode && inst.codes)
            placed.codes = line_codes(rc, inst, line);
        frame_path(run, placed.path);
        placed.layout = object;
        if (angle) {
            placed.angle = angle;
            placed.centre_x = at.x0 + at.width() / 2;
            placed.centre_y = at.y0 + at.height() / 2;
        }
    }
}

// A whole turn in 1/64 degree; a turned text is one whose angle is not a multiple of it.
constexpr int32_t kTurn = 23040;

int16_t turned_angle(const fmt_lobj *object)
{
    // Most texts are not turned, and every text placed asks: an angle already in the turn is
    // its own, without the two divisions.
    if (object->angle >= 0 && object->angle < kTurn)
        return object->angle;
    return static_cast<int16_t>(((object->angle % kTurn) + kTurn) % kTurn);
}

constexpr uint16_t PAGE_SOURCES = 4 | 8 | 16 | 32 | 128 | 256;

uint16_t section_bit(uint16_t phase)
{
    return phase == FMT_HEADER ? PGNUM_HEADER : phase == FMT_TRAILER ? PGNUM_TRAILER : PGNUM_BODY;
}

// A boilerplate's text with the values of its field references in its own copies of them.
uint32_t inst_fill_text_references(run_context *rc, const fmt_lobj *object, instance &inst)
{
    int32_t resolved = 0;
    if (uint32_t status = bpref_copy_states(rc, object->references, object->reference_count, &inst.copies))
        return status;
    inst.copy_count = object->reference_count;
    if (uint32_t status = bpref_fit_values(rc, inst.copies, inst.copy_count, &resolved))
        return status;
    if (uint32_t status = bpref_build_text(rc, object->segments, object->segment_count, inst.copies, inst.copy_count,
                                           &inst.out.segments, &inst.out.segment_count))
        return status;
    if (!object->codes)
        return 0;
    bppc_list_free(rc, &inst.codes);
    if (uint32_t status = bppc_list_copy(rc, object->codes, &inst.codes))
        return status;
    if (uint32_t status = bppc_list_take_numbers(rc, inst.codes, inst.copies, inst.copy_count))
        return status;
    return bppc_list_map_positions(rc, inst.codes, inst.copies, inst.copy_count);
}

// A field's value as text segments by its source: page numbers from their counters, a total
// page count later (*deferred), a column's value through its mask.
uint32_t fldval_to_segments(run_context *rc, fmt_run_data *run, fmt_lobj *object, instance &inst, const extent &area,
                            bool *deferred)
{
    if (object->source_kind & SRC_TOTAL_PAGES) {
        *deferred = true;
        return 0;
    }
    if (object->source_kind & PAGE_SOURCES) {
        const pgnum_position at{area.x0, area.y0,
                                static_cast<uint16_t>(run->phase == FMT_HEADER ? 1 : run->phase == FMT_TRAILER ? 2 : 3)};
        int32_t value = 0;
        const pgnum_counter &counter = run->counters[run->counter_of[object]];
        pgnum_field_value(rc, object->source_kind & PAGE_SOURCES, &counter, &at, &run->panels, &value);
        const std::string number = std::to_string(value);
        text_free_segments(rc, inst.out.segments, inst.out.segment_count);
        inst.out.segment_room = 0;
        inst.out.segments = static_cast<txt_segment *>(fmt_alloc(rc, sizeof(txt_segment)));
        if (!inst.out.segments)
            return FMT_ERR_ALLOC;
        inst.out.segment_count = 1;
        return txt_segment_make(rc, &inst.out.segments[0], number.data(), number.size(), object->font);
    }
    int32_t has_value = 0;
    const uint32_t width = fldval_field_chars(rc, object);
    if (inst.attributes && (inst.attributes->look.mask & LOOK_FORMAT_MASK)) {
        // The format mask its trigger set: a number mask that does not compile keeps the
        // field's own.
        fmt_lobj field = *object;
        fmask_compiled mask{};
        int32_t valid = 0;
        const std::string &text = inst.attributes->format_mask;
        if (object->source && object->source->value_type == 12) {
            field.date_mask = text.c_str();
        } else {
            fmask_compile(rc, text.c_str(), &mask, &valid);
            if (valid)
                field.mask = &mask;
        }
        const uint32_t status = fldval_column_segments(rc, &field, width, width, &inst.out.segments,
                                                       &inst.out.segment_room, &inst.out.segment_count,
                                                       &has_value);
        fmask_free_compiled(rc, &mask);
        return status;
    }
    return fldval_column_segments(rc, object, width, width, &inst.out.segments, &inst.out.segment_room,
                                  &inst.out.segment_count, &has_value);
}

uint32_t text_of_object(run_context *rc, fmt_run_data *run, fmt_lobj *object, instance &inst,
                        const extent &area, bool *deferred)
{
    *deferred = false;
    return object->kind == LOBJ_TEXT ? inst_fill_text_references(rc, object, inst)
                                     : fldval_to_segments(rc, run, object, inst, area, deferred);
}

// A field whose value comes later keeps its place (as an empty text) and waits in the
// deferred list of its source; record is the record whose end gives a group value.
void defer_text(run_context *rc, fmt_run_data *run, fmt_lobj *object, const extent &area, uint64_t record)
{
    pending_text p{object->name, area.x0, area.y0, ""};
    p.output = -++run->outputs;
    frame_path(run, p.path);
    p.layout = object;
    const int64_t output = p.output;
    run->page.push_back(std::move(p));
    const defer_entry entry{object, object->instance, output, object->group, record, 0, 0};
    if (uint32_t status = defer_register(rc, &run->deferred, &entry, run->logical_pages))
        if (!run->failure)
            run->failure = push(rc, status);
}

// The text of the page being formatted that a deferred entry fills, or null when it is no
// longer on the page.
pending_text *page_text(fmt_run_data *run, int64_t output)
{
    for (pending_text &p : run->page)
        if (p.output == output)
            return &p;
    return nullptr;
}

// The recorder entry `index` of a page in memory, or one of a written-out page that takes a
// value later; null otherwise.
fmt_placed *entry_in_memory(fmt_run_data *run, size_t index, kept_page **holder = nullptr)
{
    int32_t number = 0;
    kept_page *page = run->kept_pages.holding(index, &number);
    if (holder)
        *holder = page;
    if (!page || index - page->first >= page->count)
        return nullptr;
    if (!page->packed)
        return &page->entries[index - page->first];
    return page->waiting_entry(index);
}

// Puts a value into the text a deferred entry fills: on the page being formatted or in the
// recorder.
void fill_output(fmt_run_data *run, int64_t output, const std::string &value)
{
    if (output < 0) {
        if (pending_text *p = page_text(run, output)) {
            p->text = value;
            p->output = 0;
        }
        return;
    }
    kept_page *page = nullptr;
    fmt_placed *placed = entry_in_memory(run, static_cast<size_t>(output), &page);
    if (!placed)
        return;
    if (!page->owns_text(placed->text))
        std::free(placed->text);
    placed->text = strdup(value.c_str());
}

// Before a field's text is made: whether its value comes only later, in which case it keeps
// its design size (or notes that it finds none) in *r and true is returned.
typedef bool (*late_value_fn)(run_context *rc, fmt_run_data *run, fmt_lobj *object, const extent &area,
                              place_result *r);

// Fits a field's or boilerplate's text into the room it finds at the top of the area.
place_result text_format_instance(run_context *rc, fmt_run_data *run, fmt_lobj *object, const extent &area,
                        late_value_fn late = nullptr)
{
    place_result r;
    instance &inst = run->instances[object];
    const fmt_state *state = fmt_current_state(rc);
    const bool character_mode = state && state->character_mode;
    const bool fixed_across = object->horizontal == SIZE_FIXED || object->horizontal == SIZE_CONTRACT;
    const bool fixed_down = object->vertical == SIZE_FIXED;
    const int16_t angle = turned_angle(object);
    int32_t w = fixed_across ? object->width : area.width();
    int32_t turned_height = 0;
    if (angle) {
        // A turned text has the room of its turned rectangle at its anchor point.
        const fmt_extent a = to_fmt(area);
        uint8_t misfit = 0;
        obj_fit_rotated(rc, object, object->unrotated_width, object->unrotated_height, &a, area.x0, area.y0, &misfit,
                        &w, &turned_height);
        if (misfit || w < 1 || turned_height < 1) {
            fmt_note_unfit_object(rc, object->name, misfit ? misfit : (w < 1 ? 1 : 0) | (turned_height < 1 ? 2 : 0));
            return r;
        }
    } else {
        const bool no_height = area.height() < 1 || (fixed_down && object->height > area.height());
        if (w > area.width() || w < 1 || no_height) {
            fmt_note_unfit_object(rc, object->name, (w > area.width() || w < 1 ? 1 : 0) | (no_height ? 2 : 0));
            return r;
        }
    }
    if (late && late(rc, run, object, area, &r))
        return r;
    bool deferred = false;
    if (!inst.has_text) {
        // A value that cannot be made ends the run with its message, once: placing the
        // object again would only fail again.
        if (uint32_t status = text_of_object(rc, run, object, inst, area, &deferred)) {
            if (!run->failure)
                run->failure = status;
            return r;
        }
        inst.has_text = !deferred;
    }
    if (deferred) {
        // A value known only later reserves its design size; the page is held until it comes.
        if (object->height > area.height()) {
            fmt_note_unfit_object(rc, object->name, 2);
            return r;
        }
        defer_text(rc, run, object, area, 0);
        inst.done = true;
        r.placed = r.complete = true;
        r.used = extent{area.x0, area.x0 + object->width, area.y0, area.y0 + object->height};
        return r;
    }
    const int32_t h = angle ? turned_height : fixed_down ? std::min(object->height, area.height()) : area.height();
    txt_object t{};
    t.name = object->name;
    t.horizontal = object->horizontal;
    t.vertical = object->vertical;
    t.design_width = object->width;
    t.design_height = object->height;
    t.numeric_overflow = object->kind == LOBJ_FIELD && object->source && object->source->value_type == 2;
    t.no_line_limit = 1;
    if (state && state->cell_width && inst.attributes && run->report.look_font &&
        (inst.attributes->look.mask & (LOOK_FACE | LOOK_SIZE | LOOK_STYLE | LOOK_WEIGHT))) {
        // Measured by letters, a text whose trigger changed its font is measured in that font.
        if (ui_font *font = run->report.look_font(run->report.look_font_user, object->name,
                                                      &inst.attributes->look))
            for (uint16_t s = 0; s < inst.out.segment_count; ++s)
                for (txt_run *r = inst.out.segments[s].runs; r; ++r) {
                    r->font = font;
                    if (!r->count)
                        break;
                }
    }
    const bool widow_rule = inst.first_page && (object->keep_together || object->min_widows >= 2);
    const txt_position start = inst.position;
    txt_position end{};
    int32_t placed = 0, complete = 0, used_w = 0, used_h = 0;
    if (txtfit_fit_text(rc, &t, &inst.out, w, h, 0, &start, &end, &placed, &complete, &used_w, &used_h))
        return r;
    inst.first_page = false;
    if (widow_rule && !complete &&
        (object->keep_together || inst.out.line_count < object->min_widows)) {
        inst.out.line_count = 0;
        return r;
    }
    inst.position = end;
    r.placed = placed != 0;
    r.complete = complete != 0;
    inst.done = r.complete;
    if (angle) {
        // The object takes the bounding box of its turned text, whose rectangle is centred in it.
        int32_t text_w = 0, text_h = 0, box_w = 0, box_h = 0;
        obj_rotated_size(rc, object, object->unrotated_width, object->unrotated_height, used_w, used_h, &text_w, &text_h,
                         &box_w, &box_h);
        r.used = extent{area.x0, area.x0 + box_w, area.y0, area.y0 + box_h};
        const int32_t x = area.x0 + (box_w - text_w) / 2, y = area.y0 + (box_h - text_h) / 2;
        if (r.placed)
            record_lines(rc, run, object, inst, extent{x, x + text_w, y, y + text_h}, text_w, character_mode, angle);
        return r;
    }
    r.used = extent{area.x0, area.x0 + used_w, area.y0,
                    area.y0 + (fixed_down ? object->height : used_h)};
    if (r.placed)
        record_lines(rc, run, object, inst, area, used_w, character_mode);
    return r;
}

// A field whose value is a group's or the page's late value keeps its design size on this
// page, its page held until the value comes.
bool field_waits_for_value(run_context *rc, fmt_run_data *run, fmt_lobj *object, const extent &area,
                           place_result *r)
{
    const bool per_record = (object->source_kind & SRC_LATE_PAGE) != 0;
    if (!(object->source_kind & (SRC_LATE | SRC_LATE_PAGE)) || run->filling_page_end ||
        (object->group && !per_record && !run->enclosing_record))
        return false;
    // Its group's value is complete once the record whose repetition holds it is; a value
    // without a group is the page's, complete once the page is placed.
    if (object->height > area.height()) {
        fmt_note_unfit_object(rc, object->name, 2);
        return true;
    }
    const fmt_report &report = run->report;
    const uint64_t record = per_record ? (report.late_key ? report.late_key(rc, report.user, object) : 0)
                            : object->group ? run->enclosing_record
                                            : 0;
    defer_text(rc, run, object, area, record);
    run->instances[object].done = true;
    r->placed = r->complete = true;
    r->used = extent{area.x0, area.x0 + object->width, area.y0, area.y0 + object->height};
    return true;
}

place_result inst_format_field(run_context *rc, fmt_run_data *run, fmt_lobj *object, const extent &area)
{
    return text_format_instance(rc, run, object, area, field_waits_for_value);
}

place_result inst_format_text(run_context *rc, fmt_run_data *run, fmt_lobj *object, const extent &area)
{
    return text_format_instance(rc, run, object, area);
}

// A button or a graphics display in its box at the area's corner (inst_place_box, or a
// display's drawing through its hook), whole or not at all: one that does not fit waits for
// the next page.
place_result inst_format_box(run_context *rc, fmt_run_data *run, fmt_lobj *object, const extent &area,
                             const fmt_lobj **drawn)
{
    place_result r;
    r.used = extent{area.x0, area.x0, area.y0, area.y0};
    const fmt_extent room{0, area.x0, area.x1, area.y0, area.y1};
    fmt_extent used{};
    int32_t placed = 0, complete = 0;
    uint32_t status = 0;
    if (object->kind == LOBJ_BUTTON)
        status = button_format_instance(rc, object, &room, area.x0, area.y0, area.x0, area.y0, &placed, &complete,
                                        &used);
    else if (object->display_format)
        status = object->display_format(rc, object, object->display_user, &room, area.x0, area.y0, &placed,
                                        &complete, &used, drawn);
    else
        status = inst_place_box(rc, object, &room, area.x0, area.y0, object->width, object->height, &placed,
                                &complete, &used);
    if (status)
        run->failure = status;
    if (status || !placed) {
        *drawn = nullptr;
        r.complete = !status && complete;
        return r;
    }
    r.placed = true;
    r.complete = complete != 0;
    r.used = extent{used.x0, used.x1, used.y0, used.y1};
    return r;
}

// Whether an enclosed object prints, decided once per instance by its print condition on the
// part of the enclosing object this page holds: 0 the first part, 1 a later part, 2 any, 3 the
// last part, 4 a part that is not the last. Whether this page holds the last part is known
// only once the enclosing object's other objects are placed, so conditions 3 and 4 wait.
// On the record status of the frame an object hangs on (relation 2), 5 prints where the
// status has bit 1 and 6 where it has bits 1 and 8; until then the object goes on with the
// next page, and once that frame is finished without it the object never prints.
enum class print_decision { prints, skips, at_end, waits };

print_decision place_print_condition(fmt_run_data *run, const fmt_lobj *child, bool enclosing_first)
{
    instance &inst = run->instances[child];
    if (!inst.decided && child->relation == 2) {
        const fmt_lobj *frame = child->anchor_parent;
        const instance *on = frame ? &run->instances[frame] : nullptr;
        const uint16_t status = on ? on->status : 0;
        const bool prints = child->print_on == 5   ? (status & 1) != 0
                            : child->print_on == 6 ? (status & 9) == 9
                                                   : false;
        if (prints)
            inst.decided = 1;
        else if (!on || on->done)
            inst.decided = 2;
        else
            return print_decision::waits;
    }
    if (!inst.decided) {
        bool prints = true;
        if (child->relation == 1) {
            switch (child->print_on) {
            case 0: prints = enclosing_first; break;
            case 1: prints = !enclosing_first; break;
            case 2: break;
            case 3:
            case 4: return print_decision::at_end;
            default: prints = false; break;
            }
        }
        inst.decided = prints ? 1 : 2;
    }
    return inst.decided == 1 ? print_decision::prints : print_decision::skips;
}

// Saves the record state of every repeating frame in an object's subtree, outermost first; a
// failed allocation stops the page.
void hold_records(run_context *rc, fmt_run_data *run, const fmt_lobj *object,
                  std::vector<fmt_group_state *> *held)
{
    if (object->kind == LOBJ_REPEATING_FRAME && object->records && object->records->save &&
        object->records->restore) {
        fmt_group_state *h = nullptr;
        if (grpstate_hold(rc, object->records, &h)) {
            if (!run->failure)
                run->failure = push(rc, FMT_ERR_ALLOC);
            return;
        }
        held->push_back(h);
    }
    for (uint16_t i = 0; i < object->child_count; ++i)
        hold_records(rc, run, object->children[i], held);
}

// The room of an object anchored to an earlier object of the same enclosing object: its anchor
// point on that object's extent on this page (continuing where the flow goes on when that
// object placed nothing here), fitted into the area. False when it does not fit.
bool anchored_room(run_context *rc, fmt_run_data *run, const fmt_lobj *child, const extent &area,
                   int32_t cursor, extent *room)
{
    const fmt_lobj *parent = child->anchor_parent;
    const instance &anchor = run->instances[parent];
    const bool here = anchor.used_page == run->page_number;
    const int32_t x = area.x0 + parent->x;
    const fmt_extent on = here ? to_fmt(anchor.used) : fmt_extent{1, x, x, cursor, cursor};
    int32_t px = 0, py = 0;
    obj_anchor_point(rc, parent, child, here ? 0 : 1, &on, &px, &py);
    const fmt_extent a = to_fmt(area);
    uint8_t misfit = 0;
    fmt_extent fitted{};
    obj_fit_in_area(rc, child, &a, px, py, &misfit, &fitted);
    if (misfit) {
        fmt_note_unfit_object(rc, child->name, misfit);
        return false;
    }
    *room = extent{fitted.x0, fitted.x1, fitted.y0, fitted.y1};
    return true;
}

// The walk's state before an enclosed object and, for an object that another is kept with,
// the record states of the repeating frames inside it and the deferred values: what a
// roll-back of that object puts back.
// Made member by member, one for every enclosed object of each walk: cleared whole as an
// aggregate it is a slow string store of its hundred bytes each. The deferred values are read
// only once has_values says the snapshot wrote them.
struct retry_state {
    retry_state() : taken(false), page(0), cursor(0), right(0), row_top(0), placed(false), has_values(false) {}
    bool taken;                     // the walk reached the object
    size_t page;
    int32_t cursor, right, row_top;
    bool placed;
    std::vector<fmt_group_state *> records;
    bool has_values;
    defer_list_snapshot values;
};

void objfmt_save_retry(run_context *rc, fmt_run_data *run, const fmt_lobj *object, retry_state *retry)
{
    hold_records(rc, run, object, &retry->records);
    if (defer_snapshot(rc, &run->deferred, &retry->values) == 0)
        retry->has_values = true;
    else if (!run->failure)
        run->failure = push(rc, FMT_ERR_ALLOC);
}

// Takes what was placed since the state was saved off the page and puts the deferred values
// and the records back; the records' states stay held until discarded.
void objfmt_restore_retry(run_context *rc, fmt_run_data *run, retry_state *retry)
{
    run->page.resize(retry->page);
    if (retry->has_values) {
        defer_restore(rc, &run->deferred, &retry->values);
        retry->has_values = false;
    }
    for (auto h = retry->records.rbegin(); h != retry->records.rend(); ++h)
        grpstate_restore(rc, *h, 1);
}

void objfmt_discard_retry(run_context *rc, fmt_run_data *run, retry_state *retry)
{
    for (fmt_group_state *&h : retry->records)
        grpstate_release(rc, &h);
    retry->records.clear();
    if (retry->has_values) {
        defer_discard_snapshot(rc, &run->deferred, &retry->values);
        retry->has_values = false;
    }
}

// The enclosed objects of `object` from `from` on that placed something on this page, and
// those up to `failed`, start again as not started, with their own enclosed objects.
void place_mark_chain_not_started(run_context *rc, fmt_run_data *run, const fmt_lobj *object, uint16_t from,
                                  uint16_t failed)
{
    for (uint16_t j = from; j < object->child_count; ++j)
        if (run->instances[object->children[j]].used_page == run->page_number || j <= failed)
            place_reset_subtree(run, rc, object->children[j], true);
}

// Places an object's enclosed objects in flow order: each starts below the one before it,
// unless it shares that one's line, is anchored to an earlier object or keeps a fixed
// position. *right and *bottom: how far the placed objects reach.
place_result chain_place_siblings(run_context *rc, fmt_run_data *run, fmt_lobj *object, const extent &area,
                                  int32_t *right_out, int32_t *bottom_out)
{
    place_result r;
    const bool first_here = object->kind == LOBJ_REPETITION
                                ? run->repetition_first
                                : run->instances[object].first_placed == 0 ||
                                      run->instances[object].first_placed == run->page_number;
    int32_t cursor = area.y0, right = area.x0, row_top = area.y0;
    // Objects whose printing waits for the end of this walk, with the room kept for them and
    // whether they came from the last part.
    struct held_object {
        uint16_t index;
        extent room;
        bool resumed;
    };
    std::vector<held_object> held;
    std::vector<uint16_t> waiting;
    waiting.swap(run->instances[object].waiting);
    bool stopped = false;
    // By enclosed object that another is kept with, made when the first such one is placed:
    // one block for the walk, and none for a walk whose objects are kept with none (a roll
    // back only ever goes back to an object that another is kept with).
    std::vector<retry_state> before;
    bool keep_with_failed = false;
    bool any_kept_with = false;
    for (uint16_t j = 0; j < object->child_count && !any_kept_with; ++j)
        any_kept_with = object->children[j]->keep_with && object->children[j]->anchor_parent;
    auto kept_with = [&](uint16_t i) {
        for (uint16_t j = static_cast<uint16_t>(i + 1); j < object->child_count; ++j)
            if (object->children[j]->keep_with && object->children[j]->anchor_parent == object->children[i])
                return true;
        return false;
    };
    // An object in the flow moves the flow below it (or below its line); an anchored, fixed or
    // held one only keeps the flow from going back above it.
    auto take = [&](const place_result &c, bool in_flow, bool beside, const extent &room) {
        if (c.status == 18)
            r.status = 18;
        if (c.placed) {
            r.placed = true;
            if (in_flow && !beside)
                row_top = room.y0;
            cursor = in_flow && !beside ? c.used.y1 : std::max(cursor, c.used.y1);
            right = std::max(right, c.used.x1);
        }
    };
    // Places one enclosed object at its room; false stops the walk (no room, or not complete).
    auto place_one = [&](uint16_t i, bool resumed) {
        fmt_lobj *child = object->children[i];
        keep_with_failed = false;
        if (run->instances[child].done && run->instances[child].used_page)
            return true;    // placed ahead of the flow, hanging on an object that went on
        const print_decision decision = place_print_condition(run, child, first_here);
        if (decision == print_decision::waits)
            return false;
        if (decision == print_decision::skips) {
            // Not on this page's part of the enclosing object: complete, nothing placed.
            run->instances[child].done = true;
            return true;
        }
        const bool beside = !resumed && child->beside_previous && i > run->instances[object].next_child;
        extent room{area.x0 + child->x, area.x1, (beside ? row_top : cursor) + (resumed ? 0 : child->y), area.y1};
        bool in_flow = true;
        auto fixed = run->fixed_at.find(child);
        if (fixed != run->fixed_at.end()) {
            room.x0 = area.x0 + fixed->second.first;
            room.y0 = area.y0 + fixed->second.second;
            in_flow = false;
        } else if (child->anchor_parent && !resumed) {
            if (!anchored_room(rc, run, child, area, cursor, &room)) {
                keep_with_failed = child->keep_with != 0;
                return false;
            }
            in_flow = false;
        }
        if (room.height() < 1 || room.width() < 1) {
            fmt_note_unfit_object(rc, child->name, (room.width() < 1 ? 1 : 0) | (room.height() < 1 ? 2 : 0));
            keep_with_failed = child->keep_with && child->anchor_parent;
            return false;
        }
        if (!resumed && any_kept_with && kept_with(i)) {
            if (before.empty())
                before.resize(object->child_count);
            retry_state &b = before[i];
            b.taken = true;
            objfmt_discard_retry(rc, run, &b);
            b.page = run->page.size();
            b.cursor = cursor;
            b.right = right;
            b.row_top = row_top;
            b.placed = r.placed;
            objfmt_save_retry(rc, run, child, &b);
        }
        if (decision == print_decision::at_end) {
            // Its design size is kept until the walk knows whether this page holds the
            // enclosing object's last part.
            const int32_t height = std::max(child->height, 1);
            if (room.height() < height) {
                fmt_note_unfit_object(rc, child->name, 2);
                return false;
            }
            room.y1 = room.y0 + height;
            held.push_back(held_object{i, room, resumed});
            cursor = std::max(cursor, room.y1);
            return true;
        }
        place_result c = place_layout_object(rc, run, child, room);
        take(c, in_flow, beside, room);
        if (c.complete && child->fixed_position && !run->fixed_at.count(child))
            run->fixed_at[child] = {room.x0 - area.x0, room.y0 - area.y0};
        keep_with_failed = !c.complete && child->keep_with && child->anchor_parent;
        return c.complete;
    };
    // An object kept with the one it hangs on found no room: when that one started on this
    // page, it and everything placed after it come off the page, its records go back to their
    // sources, and the walk goes on from it on the next page. True when rolled back.
    auto roll_back = [&](uint16_t failed, uint16_t *resume) {
        const fmt_lobj *parent = object->children[failed]->anchor_parent;
        uint16_t k = 0;
        while (k < failed && object->children[k] != parent)
            ++k;
        if (k == failed || k >= before.size() || !before[k].taken ||
            run->instances[parent].first_placed != run->page_number)
            return false;
        retry_state &b = before[k];
        objfmt_restore_retry(rc, run, &b);
        place_mark_chain_not_started(rc, run, object, k, failed);
        cursor = b.cursor;
        right = b.right;
        row_top = b.row_top;
        r.placed = b.placed;
        *resume = k;
        return true;
    };
    // First what goes on from the enclosing object's last part, at the top of this part.
    size_t w = 0;
    for (; w < waiting.size() && !stopped; ++w)
        stopped = !place_one(waiting[w], true);
    std::vector<uint16_t> still(waiting.begin() + static_cast<long>(stopped ? w - 1 : w), waiting.end());
    uint16_t i = run->instances[object].next_child;
    bool rolled_back = false;
    if (!stopped)
        for (; i < object->child_count; ++i)
            if (!place_one(i, false)) {
                rolled_back = keep_with_failed && roll_back(i, &i);
                break;
            }
    if (!stopped && !rolled_back && i < object->child_count &&
        run->instances[object->children[i]].used_page == run->page_number) {
        // The flow stops at an object that goes on on the next page; what shares its row (a
        // break group's field beside the records it heads) and what hangs on it (directly or
        // through other hanging objects) is placed on this page where it finds room.
        uint16_t row_end = static_cast<uint16_t>(i + 1);
        while (row_end < object->child_count && object->children[row_end]->beside_previous &&
               place_one(row_end, false))
            ++row_end;
        std::vector<const fmt_lobj *> hanging{object->children[i]};
        for (uint16_t j = row_end; j < object->child_count; ++j) {
            fmt_lobj *child = object->children[j];
            if (!child->anchor_parent ||
                std::find(hanging.begin(), hanging.end(), child->anchor_parent) == hanging.end())
                continue;
            if (place_one(j, false)) {
                hanging.push_back(child);
            } else if (keep_with_failed && roll_back(j, &i)) {
                rolled_back = true;
                break;
            }
        }
    }
    for (retry_state &entry : before)
        objfmt_discard_retry(rc, run, &entry);
    run->instances[object].next_child = i;
    const bool last_part = !stopped && i == object->child_count;
    for (const held_object &h : held) {
        const uint16_t index = h.index;
        const extent &room = h.room;
        if (rolled_back && !h.resumed && index >= i)
            continue;                       // taken back off the page with the rest from i
        fmt_lobj *child = object->children[index];
        const bool prints = (child->print_on == 3) == last_part;
        if (!prints) {
            if (child->print_on == 3) {
                still.push_back(index);     // it waits for the last part
            } else {
                run->instances[child].decided = 2;
                run->instances[child].done = true;
            }
            continue;
        }
        run->instances[child].decided = 1;
        place_result c = place_layout_object(rc, run, child, room);
        take(c, false, false, room);
        if (!c.complete)
            still.push_back(index);         // the rest goes on with the next part
    }
    std::sort(still.begin(), still.end());
    r.complete = last_part && still.empty();
    run->instances[object].waiting = std::move(still);
    *right_out = right;
    *bottom_out = cursor;
    return r;
}

// A frame (or a repetition) sizes itself around what its enclosed objects placed, unless
// its size is fixed.
place_result inst_format_frame(run_context *rc, fmt_run_data *run, fmt_lobj *object, const extent &area)
{
    int32_t right = area.x0, bottom = area.y0;
    place_result r = chain_place_siblings(rc, run, object, area, &right, &bottom);
    if (object->child_count == 0)
        r.placed = true;
    const int32_t width = object->horizontal == SIZE_FIXED ? object->width : right - area.x0;
    const int32_t height = object->vertical == SIZE_FIXED ? object->height : bottom - area.y0;
    r.used = extent{area.x0, area.x0 + width, area.y0, area.y0 + height};
    return r;
}

// A late value's text fitted again from its start into the object's own box at (x, y), the
// room it reserved: the page's texts gain its lines.
void text_refit_own_size(run_context *rc, fmt_run_data *run, fmt_lobj *object, int32_t x, int32_t y)
{
    place_reset_subtree(run, rc, object);
    text_format_instance(rc, run, object,
                         extent{x, x + std::max(object->width, 1), y, y + std::max(object->height, 1)});
}

// The text a late value shows now, as its field formats it at (x, y).
std::string late_value_text(run_context *rc, fmt_run_data *run, fmt_lobj *object, int32_t x, int32_t y)
{
    std::vector<pending_text> page;
    page.swap(run->page);
    const bool filling = run->filling_page_end;
    run->filling_page_end = true;
    text_refit_own_size(rc, run, object, x, y);
    run->filling_page_end = filling;
    std::string text = run->page.empty() ? std::string() : run->page.front().text;
    run->page.swap(page);
    return text;
}

// The record with this serial (0: every record) is complete: the group values its repetition
// holds take their values, on the page being formatted or on a held page.
struct group_end {
    fmt_run_data *run;
    uint64_t serial;
};
uint32_t fill_group_value(run_context *rc, const defer_entry *entry, uint16_t, int32_t, void *user, int32_t *done)
{
    auto *end = static_cast<group_end *>(user);
    *done = !end->serial || entry->record == end->serial;
    if (!*done)
        return 0;
    fmt_run_data *run = end->run;
    auto *object = const_cast<fmt_lobj *>(entry->object);
    if (entry->output < 0) {
        if (pending_text *p = page_text(run, entry->output))
            fill_output(run, entry->output, late_value_text(rc, run, object, p->x, p->y));
    } else {
        if (const fmt_placed *placed = entry_in_memory(run, static_cast<size_t>(entry->output)))
            fill_output(run, entry->output, late_value_text(rc, run, object, placed->x, placed->y));
    }
    return 0;
}

void fill_group_values(run_context *rc, fmt_run_data *run, uint64_t serial)
{
    group_end end{run, serial};
    if (uint32_t status = defer_resolve(rc, &run->deferred, SRC_LATE, 1, 3, fill_group_value, &end))
        if (!run->failure)
            run->failure = push(rc, status);
}

// Total pages: the count of its counter so far, once the record of its reset frame (null: the
// report) ended.
struct counter_end {
    fmt_run_data *run;
    const fmt_lobj *frame;
};
uint32_t fill_page_count(run_context *, const defer_entry *entry, uint16_t, int32_t, void *user, int32_t *done)
{
    auto *end = static_cast<counter_end *>(user);
    *done = !end->frame || entry->object->page_reset == end->frame;
    if (*done) {
        fmt_run_data *run = end->run;
        fill_output(run, entry->output, std::to_string(run->counters[run->counter_of[entry->object]].value));
    }
    return 0;
}

// Moves the formatting state of an object's enclosed objects (all levels) out of the run,
// with the records their frames keep.
void take_subtree(run_context *rc, fmt_run_data *run, const fmt_lobj *object, kept_record &into)
{
    for (uint16_t i = 0; i < object->child_count; ++i) {
        const fmt_lobj *child = object->children[i];
        auto found = run->instances.find(child);
        if (found != run->instances.end())
            into.instances.insert(rc, run->instances.extract(found));
        auto kept = run->kept.find(child);
        if (kept != run->kept.end()) {
            into.inner.emplace_back(child, std::move(kept->second));
            run->kept.erase(kept);
        }
        take_subtree(rc, run, child, into);
    }
}

// Puts a kept record's formatting state back into the run for its walk.
void give_subtree(run_context *rc, fmt_run_data *run, kept_record &from)
{
    while (!from.instances.empty())
        run->instances.insert(rc, from.instances.extract(from.instances.begin()));
    for (auto &[child, records] : from.inner)
        run->kept[child] = std::move(records);
    from.inner.clear();
}

bool has_repeating_frame(const fmt_lobj *object)
{
    for (uint16_t i = 0; i < object->child_count; ++i)
        if (object->children[i]->kind == LOBJ_REPEATING_FRAME || has_repeating_frame(object->children[i]))
            return true;
    return false;
}

// A record of a frame that resets page counters ended on this page: their total pages so far
// are those of the record, and they start again on the next page.
void end_reset_record(run_context *rc, fmt_run_data *run, const fmt_lobj *frame)
{
    const auto resets = run->reset_counters.equal_range(frame);
    if (resets.first == resets.second)
        return;
    for (auto it = resets.first; it != resets.second; ++it)
        run->counters[it->second].state = 2;
    counter_end end{run, frame};
    if (uint32_t status = defer_resolve(rc, &run->deferred, SRC_TOTAL_PAGES | 256, 0, 2, fill_page_count, &end))
        if (!run->failure)
            run->failure = push(rc, status);
}

// A repeating frame: one repetition of its enclosed objects per record, in cells down, across
// or in columns, until the records or the room end or the page's maximum is reached.
// The cells of a repeating frame's records: lines of cells in the primary direction (down, or
// across for directions 6 and 7), and with two directions (2 and 7) further lines in the
// secondary one; k counts the cells of the current line from 1.
struct rfgrid {
    const fmt_lobj *object;
    extent area;
    bool across = false, two = false;
    extent used;
    int32_t line_start = 0;     // the current line's position in the secondary direction
    int32_t line_depth = 0;     // its extent in the secondary direction
    int32_t primary = 0;        // the next cell's position in the line
    int32_t j = 1;              // the line, from 1
    int32_t k = 1;
};

void rfgrid_directions(uint16_t direction, bool *across, bool *two)
{
    *across = direction == 6 || direction == 7;
    *two = direction == 2 || direction == 7;
}

// A line starts at the start of the grid's area in the primary direction, with nothing in it.
void rfgrid_start_line(rfgrid *grid)
{
    grid->line_depth = 0;
    grid->primary = grid->across ? grid->area.x0 : grid->area.y0;
    grid->k = 1;
}

void rfgrid_init(rfgrid *grid, const fmt_lobj *object, const extent &area)
{
    grid->object = object;
    grid->area = area;
    rfgrid_directions(object->direction, &grid->across, &grid->two);
    grid->used = extent{area.x0, area.x0, area.y0, area.y0};
    grid->line_start = grid->across ? area.y0 : area.x0;
    grid->j = 1;
    rfgrid_start_line(grid);
}

// Which spacings come before cell k of line j: across after an earlier cell of a line across
// or an earlier line of columns, down likewise.
void rfgrid_spacing_flags(const rfgrid *grid, bool *across, bool *down)
{
    const bool later_cell = grid->k > 1, later_line = grid->two && grid->j > 1;
    *across = grid->across ? later_cell : later_line;
    *down = grid->across ? later_line : later_cell;
}

// The room of the next cell: the rest of the line, past the spacings before it.
extent rfgrid_next_cell(const rfgrid *grid)
{
    bool across = false, down = false;
    rfgrid_spacing_flags(grid, &across, &down);
    const int32_t dx = across ? grid->object->spacing_across : 0, dy = down ? grid->object->spacing_down : 0;
    return grid->across ? extent{grid->primary + dx, grid->area.x1, grid->line_start + dy, grid->area.y1}
                        : extent{grid->line_start + dx, grid->area.x1, grid->primary + dy, grid->area.y1};
}

// A record's extent taken: the next cell starts past it.
void rfgrid_advance(rfgrid *grid, const extent &record)
{
    grid->used.x1 = std::max(grid->used.x1, record.x1);
    grid->used.y1 = std::max(grid->used.y1, record.y1);
    if (grid->across) {
        grid->primary = record.x1;
        grid->line_depth = std::max(grid->line_depth, record.height());
    } else {
        grid->primary = record.y1;
        grid->line_depth = std::max(grid->line_depth, record.width());
    }
    ++grid->k;
}

// The next line's area starts past the current line (its spacing and its records).
void rfgrid_next_line(rfgrid *grid)
{
    const int32_t spacing = grid->j > 1 ? (grid->across ? grid->object->spacing_down : grid->object->spacing_across) : 0;
    grid->line_start += spacing + grid->line_depth;
    ++grid->j;
}

// What a cell lacks for a record: bit 1 no width, bit 2 no height.
uint8_t rfgrid_cell_misfit(const extent &cell)
{
    return static_cast<uint8_t>((cell.width() < 1 ? MISFIT_ACROSS : 0) | (cell.height() < 1 ? MISFIT_DOWN : 0));
}

extent rfgrid_used_extent(const rfgrid *grid)
{
    return grid->used;
}

// Makes a repeating frame's next record current, the state before it held in *pulled for a
// source with look-ahead: 1 a record, 0 no record is left, -1 the state could not be held
// (reported).
int32_t rfrec_next(run_context *rc, fmt_run_data *run, const fmt_lobj *object, instance &inst, bool look_ahead,
                   fmt_group_state **pulled)
{
    fmt_records *records = object->records;
    if (look_ahead && grpstate_hold(rc, records, pulled)) {
        push(rc, FMT_ERR_ALLOC);
        fmt_report_error_stack(rc, 0);
        return -1;
    }
    if (inst.records_ended || !records->next(rc, records->user)) {
        grpstate_release(rc, pulled);
        inst.records_ended = true;
        return 0;
    }
    inst.record_current = true;
    inst.record_serial = ++run->record_serials;
    inst.continuing = false;
    inst.record_next_child = 0;
    return 1;
}

// Forgets the formatting state of everything an object encloses, and where its fixed objects
// were placed: a new record of a repeating frame starts afresh.
void inst_reset_subtree(run_context *rc, fmt_run_data *run, const fmt_lobj *object)
{
    for (uint16_t i = 0; i < object->child_count; ++i)
        place_reset_subtree(run, rc, object->children[i], true);
}

// A repeating frame goes back to its first record, with nothing of its records kept.
void place_mark_not_started(run_context *rc, fmt_run_data *run, const fmt_lobj *object)
{
    inst_reset_subtree(rc, run, object);
    free_kept(rc, run->kept[object]);
    instance &inst = run->instances[object];
    inst.records = 0;
    inst.record_current = false;
    inst.records_ended = false;
    inst.continuing = false;
    inst.record_next_child = 0;
}

// A repeating frame's walk over its records on one page: whether its source can give a record
// back (look-ahead), its continuation mode, and whether the records ended.
struct rfrec {
    const fmt_lobj *object = nullptr;
    bool look_ahead = false;
    uint16_t mode = 0;
    bool end = false;
};

// In continuation mode 2 the records that ended on an earlier page are not walked again;
// gives how many were dropped.
size_t rfrec_skip_finished(run_context *rc, fmt_run_data *run, const fmt_lobj *object)
{
    std::vector<kept_record> &kept = run->kept[object];
    const auto finished = std::stable_partition(kept.begin(), kept.end(), [](const kept_record &k) { return !k.complete; });
    std::vector<kept_record> done(std::make_move_iterator(finished), std::make_move_iterator(kept.end()));
    kept.erase(finished, kept.end());
    free_kept(rc, done);
    return done.size();
}

// 0, or the failure of marking the page's summaries, which stops the run.
int32_t rfrec_init(run_context *rc, fmt_run_data *run, const fmt_lobj *object, rfrec *it)
{
    it->object = object;
    it->look_ahead = object->records->save && object->records->restore;
    // Page counters the frame resets start again with its first record on this page.
    const auto resets = run->reset_counters.equal_range(object);
    for (auto r = resets.first; r != resets.second; ++r)
        if (run->counters[r->second].state == 3)
            run->counters[r->second].state = 1;
    // Records with frames inside them need the source's look-ahead to be walked again: their
    // inner frames go on from the positions kept with them.
    it->mode = has_repeating_frame(object) && !it->look_ahead ? 0 : object->continuation;
    it->end = false;
    if (it->mode == 2) {
        if (fmt_records *records = object->records; records && records->mark_page)
            if (int32_t e = records->mark_page(rc, records->user))
                return e;
        rfrec_skip_finished(rc, run, object);
    }
    return 0;
}

// A record that goes on on the next page: the source's computed columns are evaluated for it
// now, as the page ends with it still current.
int32_t rfrec_evaluate_group(run_context *rc, const fmt_lobj *object)
{
    fmt_records *records = object->records;
    return records->evaluate ? records->evaluate(rc, records->user) : 0;
}

// A record placed whole: its late group values take their values, the counters its frame
// resets end with it, and the next record comes.
void rfrec_done(run_context *rc, fmt_run_data *run, const rfrec &it, instance &inst, bool placed,
                fmt_group_state **pulled)
{
    grpstate_release(rc, pulled);
    fill_group_values(rc, run, inst.record_serial);
    if (placed)
        end_reset_record(rc, run, it.object);
    if (it.mode == 1) {
        kept_record ended;
        ended.complete = true;
        run->kept[it.object].push_back(std::move(ended));
    }
    inst.record_current = false;
    inst.continuing = false;
    inst.record_next_child = 0;
    ++inst.records;
}

// Whether the source has another record, asked without taking it: a frame that stopped at its
// page's maximum with its last record is complete on this page.
void rfrec_check_end(run_context *rc, fmt_run_data *run, rfrec *it, instance &inst)
{
    fmt_records *records = it->object->records;
    if (inst.records_ended) {
        it->end = true;
        return;
    }
    if (!it->look_ahead || inst.record_current || run->failure)
        return;
    fmt_group_state *held = nullptr;
    if (grpstate_hold(rc, records, &held)) {
        run->failure = push(rc, FMT_ERR_ALLOC);
        return;
    }
    if (!records->next(rc, records->user)) {
        it->end = true;
        inst.records_ended = true;
    }
    grpstate_restore(rc, held, 0);
    grpstate_release(rc, &held);
}

// The frame is complete when its records ended and none of them goes on on the next page.
bool rfrec_finish(run_context *rc, fmt_run_data *run, rfrec *it, instance &inst)
{
    if (!it->end)
        rfrec_check_end(rc, run, it, inst);
    bool complete = it->end;
    if (it->mode) {
        // A page whose records all ended leaves nothing to walk again.
        std::vector<kept_record> &kept = run->kept[it->object];
        const bool going_on = std::any_of(kept.begin(), kept.end(), [](const kept_record &k) { return !k.complete; });
        complete = complete && !going_on;
        if (!going_on)
            free_kept(rc, kept);
    }
    return complete;
}

// One record's repetition in a cell, the enclosing object of the frame's objects for that
// record: its enclosed objects from next_child (and those waiting for its next part) on;
// next_child and waiting say where it goes on.
place_result objfmt_format_enclosing(run_context *rc, fmt_run_data *run, const fmt_lobj *object, const extent &cell,
                                     uint64_t serial, bool first, uint16_t &next_child, std::vector<uint16_t> &waiting)
{
    fmt_lobj repetition{};
    repetition.kind = LOBJ_REPETITION;
    repetition.name = object->name;
    repetition.horizontal = repetition.vertical = SIZE_VARIABLE;
    repetition.children = object->children;
    repetition.child_count = object->child_count;
    if (object->run_order)
        repetition.run_order = static_cast<uint16_t>(object->run_order + run->objects.size());
    run->instances[&repetition].next_child = next_child;
    run->instances[&repetition].waiting = waiting;
    const uint64_t enclosing = run->enclosing_record;
    const bool enclosing_first = run->repetition_first;
    run->enclosing_record = serial;
    run->repetition_first = first;
    const place_result placed = inst_format_frame(rc, run, &repetition, cell);
    run->enclosing_record = enclosing;
    run->repetition_first = enclosing_first;
    next_child = run->instances[&repetition].next_child;
    waiting = run->instances[&repetition].waiting;
    run->instances.retire(&repetition);
    return placed;
}

place_result inst_format_repeating_frame(run_context *rc, fmt_run_data *run, fmt_lobj *object, const extent &area)
{
    place_result r;
    fmt_records *records = object->records;
    instance &start_inst = run->instances[object];
    if (!records || start_inst.done) {
        r.complete = true;
        return r;
    }
    const bool look_ahead = records->save && records->restore;
    // The guard needs the record source's look-ahead to undo; a source without one keeps what
    // it placed.
    const bool guard = start_inst.first_page && (object->all_records || object->min_records >= 2) && look_ahead;
    fmt_group_state *saved = nullptr;
    if (guard && grpstate_hold(rc, records, &saved)) {
        push(rc, FMT_ERR_ALLOC);
        fmt_report_error_stack(rc, 0);
        return r;
    }
    const size_t page_mark = run->page.size();
    defer_list_snapshot guard_values{};
    if (guard && defer_snapshot(rc, &run->deferred, &guard_values)) {
        grpstate_release(rc, &saved);
        push(rc, FMT_ERR_ALLOC);
        fmt_report_error_stack(rc, 0);
        return r;
    }
    int32_t n = 0;
    // The source had no record read before this page.
    const bool none_read = start_inst.records == 0 && start_inst.kept_progress == 0;
    rfrec it;
    if (int32_t e = rfrec_init(rc, run, object, &it)) {
        // Summaries reset by the page that cannot say what the page holds would show wrong
        // totals: the run stops.
        grpstate_release(rc, &saved);
        push(rc, e);
        fmt_report_error_stack(rc, 0);
        return r;
    }
    const uint16_t mode = it.mode;
    rfgrid grid;
    rfgrid_init(&grid, object, area);
    const bool measured = object->measure_first && object->vertical != SIZE_FIXED;
    // An ended record of continuation mode 1 keeps an empty cell of the frame's design size.
    auto empty_cell = [&](const extent &cell) {
        place_result empty;
        empty.used = grid.across ? extent{cell.x0, cell.x0 + object->width, cell.y0, cell.y0}
                                 : extent{cell.x0, cell.x0, cell.y0, cell.y0 + object->height};
        rfgrid_advance(&grid, empty.used);
        ++n;
    };
    bool stopped = false;
    if (mode) {
        // The records of the last page, walked again where each stopped.
        std::vector<kept_record> kept, still;
        kept.swap(run->kept[object]);
        for (kept_record &kr : kept) {
            if (stopped) {
                if (!kr.complete)
                    still.push_back(std::move(kr));
                continue;
            }
            const extent cell = rfgrid_next_cell(&grid);
            if (kr.complete) {
                empty_cell(cell);
                still.push_back(std::move(kr));
                continue;
            }
            if (const uint8_t misfit = rfgrid_cell_misfit(cell)) {
                fmt_note_unfit_object(rc, object->name, misfit);
                stopped = true;
                still.push_back(std::move(kr));
                continue;
            }
            inst_reset_subtree(rc, run, object);
            give_subtree(rc, run, kr);
            // The record's own positions for its walk; the frame's current ones wait aside.
            std::vector<fmt_group_state *> now;
            if (!kr.positions.empty()) {
                hold_records(rc, run, object, &now);
                restore_positions(rc, kr.positions);
            }
            const place_result rec =
                objfmt_format_enclosing(rc, run, object, cell, kr.serial, false, kr.next_child, kr.waiting);
            take_subtree(rc, run, object, kr);
            if (!rec.complete && look_ahead)
                hold_records(rc, run, object, &kr.positions);
            restore_positions(rc, now);
            if (rec.complete) {
                fill_group_values(rc, run, kr.serial);
                end_reset_record(rc, run, object);
                for (auto &[child, state] : kr.instances)
                    free_instance(rc, state);
                kr.instances.clear();
                for (auto &[child, records] : kr.inner)
                    free_kept(rc, records);
                kr.inner.clear();
                kr.complete = true;
            }
            if (rec.placed) {
                ++run->instances[object].kept_progress;
                rfgrid_advance(&grid, rec.used);
                ++n;
            } else if (mode == 1 && rec.complete) {
                empty_cell(cell);
            } else if (!rec.complete) {
                stopped = true;
            }
            still.push_back(std::move(kr));
        }
        run->kept[object] = std::move(still);
    }
    for (;;) {
        if (stopped)
            break;
        instance &inst = run->instances[object];
        if (object->max_records && n == object->max_records)
            break;
        // The state before the record is read, so that a record that places nothing can be
        // given back whole: its values and its share of every running summary.
        fmt_group_state *pulled = nullptr;
        if (!inst.record_current) {
            const int32_t got = rfrec_next(rc, run, object, inst, look_ahead, &pulled);
            if (got <= 0) {
                it.end = got == 0;
                break;
            }
            if (!format_trigger_prints(rc, run, object)) {
                // The record has no repetition: it is taken, and the next one comes here.
                grpstate_release(rc, &pulled);
                inst.record_current = false;
                ++inst.records;
                if (run->failure)
                    break;
                continue;
            }
        }
        const extent cell = rfgrid_next_cell(&grid);
        const size_t mark = run->page.size();
        // The deferred values before the record, so that a record given back takes its own.
        defer_list_snapshot values{};
        if (defer_snapshot(rc, &run->deferred, &values)) {
            grpstate_release(rc, &pulled);
            push(rc, FMT_ERR_ALLOC);
            fmt_report_error_stack(rc, 0);
            break;
        }
        if (!inst.continuing)
            inst_reset_subtree(rc, run, object);
        place_result rep;
        if (const uint8_t misfit = rfgrid_cell_misfit(cell)) {
            fmt_note_unfit_object(rc, object->name, misfit);
        } else {
            if (!inst.continuing) {
                inst.record_next_child = 0;
                inst.record_waiting.clear();
            }
            rep = objfmt_format_enclosing(rc, run, object, cell, inst.record_serial, !inst.continuing,
                                          inst.record_next_child, inst.record_waiting);
        }
        if (measured && !inst.continuing && rep.placed && !rep.complete) {
            // Measured, the record is taller than the room left: it places nothing here and is
            // given back whole, to start on the next page.
            fmt_note_unfit_object(rc, object->name, MISFIT_DOWN);
            rep = place_result{};
        }
        if (rep.complete || rep.placed)
            defer_discard_snapshot(rc, &run->deferred, &values);
        if (!rep.complete && mode && rep.placed) {
            // The rest of the record comes with the page's other records on the next page;
            // the frame goes on with the next record here.
            kept_record kr;
            kr.serial = inst.record_serial;
            kr.next_child = inst.record_next_child;
            kr.waiting = inst.record_waiting;
            if (look_ahead)
                hold_records(rc, run, object, &kr.positions);
            take_subtree(rc, run, object, kr);
            run->kept[object].push_back(std::move(kr));
            grpstate_release(rc, &pulled);
            inst.record_current = false;
            ++inst.records;
            ++n;
            rfgrid_advance(&grid, rep.used);
            continue;
        }
        if (!rep.complete) {
            if (rep.placed) {
                // Part of the record is on this cell: the rest goes on in the next line of
                // cells or on the next page, where its enclosed objects resume.
                inst.continuing = true;
                ++n;
                rfgrid_advance(&grid, rep.used);
                grpstate_release(rc, &pulled);
                // In one direction the page's walk ends here, with the record still current.
                if (!grid.two)
                    if (const int32_t status = rfrec_evaluate_group(rc, object))
                        run->failure = static_cast<uint32_t>(status);
            } else {
                run->page.resize(mark);
                defer_restore(rc, &run->deferred, &values);
                if (inst.continuing) {
                    // Nothing more of a continuing record fits here: it resumes where it was.
                } else if (pulled) {
                    inst_reset_subtree(rc, run, object);
                    grpstate_restore(rc, pulled, 0);
                    grpstate_release(rc, &pulled);
                    inst.record_current = false;
                } else {
                    inst_reset_subtree(rc, run, object);
                }
            }
            if (grid.two && (grid.k > 1 || rep.placed)) {
                rfgrid_next_line(&grid);
                rfgrid_start_line(&grid);
                continue;
            }
            break;
        }
        rfrec_done(rc, run, it, inst, rep.placed, &pulled);
        if (object->last_record_status && grid.across && n == 0 && rep.placed)
            r.status = condword_merge_parent(rc, rep.status, none_read ? 33 : 34);
        ++n;
        rfgrid_advance(&grid, rep.used);
    }
    instance &inst = run->instances[object];
    r.complete = rfrec_finish(rc, run, &it, inst);
    r.placed = r.placed || n > 0;
    r.used = rfgrid_used_extent(&grid);
    if (object->last_record_status) {
        // A source without records reports itself finished at once; records that go on from
        // this page say so.
        const bool empty = r.complete && n == 0 && inst.records == 0 && inst.kept_progress == 0;
        if (grid.across && empty)
            r.status = 33;
        else if (!grid.across && empty)
            r.status = 9;
        else if (!grid.across && n > 0)
            r.status = condword_merge_parent(rc, r.status, r.complete ? 12 : 20);
    }
    if (guard && !((!object->all_records && n >= object->min_records) || r.complete)) {
        // Too few records for the frame's first page: nothing here, the frame starts over on
        // the next page.
        grpstate_restore(rc, saved, 0);
        run->page.resize(page_mark);
        defer_restore(rc, &run->deferred, &guard_values);
        place_mark_not_started(rc, run, object);
        r.placed = false;
        r.status = 18;
        r.used = extent{area.x0, area.x0, area.y0, area.y0};
    }
    grpstate_release(rc, &saved);
    if (guard)
        defer_discard_snapshot(rc, &run->deferred, &guard_values);
    inst.first_page = false;
    inst.done = r.complete;
    inst.status = r.status;
    return r;
}

// The link texts a format trigger gave the object go with what it placed on this page (from
// entry `from` on): the link tag and the bookmark only with its first part, the action and
// the hyperlink on every page.
void place_move_link_texts(fmt_run_data *run, const fmt_lobj *object, const instance &inst, size_t from)
{
    if (!inst.attributes)
        return;
    const bool first_part = !inst.first_placed || inst.first_placed == run->page_number;
    for (size_t i = from; i < run->page.size(); ++i) {
        pending_text &p = run->page[i];
        if (p.layout != object)
            continue;
        for (int32_t k = 0; k < 4; ++k)
            p.links[k] = k < 2 && !first_part ? std::string() : inst.attributes->links[k];
        return;
    }
}

place_result place_layout_object(run_context *rc, fmt_run_data *run, fmt_lobj *object, const extent &area)
{
    // A value a format trigger supplied is for the field of that trigger alone.
    fmt_state *state = fmt_current_state(rc);
    state->supplied_set = 0;
    if (object->kind != LOBJ_REPEATING_FRAME && !format_trigger_prints(rc, run, object)) {
        // Not printed on this page: counted as complete, nothing placed, its body not formatted.
        place_result r;
        r.complete = true;
        r.used = extent{area.x0, area.x0, area.y0, area.y0};
        run->instances[object].done = true;
        return r;
    }
    place_result r;
    const bool frame = object->kind == LOBJ_REPEATING_FRAME || object->kind == LOBJ_FRAME;
    // The object's instance stays where it is while the object is placed (what its placing
    // resets is what it encloses): found once.
    instance &placed = run->instances[object];
    const bool finished_before = placed.done;
    const size_t mark = run->page.size();
    if (frame)
        run->frames.emplace_back(object, &placed);
    const fmt_lobj *drawn_display = nullptr;
    switch (object->kind) {
    case LOBJ_REPEATING_FRAME:
        r = inst_format_repeating_frame(rc, run, object, area);
        break;
    case LOBJ_FRAME:
        r = inst_format_frame(rc, run, object, area);
        break;
    case LOBJ_TEXT:
        r = inst_format_text(rc, run, object, area);
        break;
    case LOBJ_FIELD:
        r = inst_format_field(rc, run, object, area);
        break;
    case LOBJ_OLE:
    case LOBJ_DISPLAY:
    case LOBJ_BUTTON:
        r = inst_format_box(rc, run, object, area, &drawn_display);
        break;
    default:
        r.placed = r.complete = true;
        r.used = extent{area.x0, area.x0 + object->width, area.y0, area.y0 + object->height};
        break;
    }
    if (frame)
        run->frames.pop_back();
    state->supplied_set = 0;
    if (object->kind == LOBJ_REPEATING_FRAME && object->last_record_status && r.complete) {
        // The page of its last record, or a frame that was already finished.
        r.status = finished_before ? 10 : 9;
        placed.status = r.status;
    }
    if (object->keep_whole && r.placed && !r.complete && !run->failure) {
        // Only part of it found room on this page.
        errfr_frame *frame = errfr_create(rc);
        errfr_set_code(rc, frame, 1813);
        errfr_set_arg_text(rc, frame, 0, object->name ? object->name : "");
        errfr_raise(rc, frame);
        errfr_destroy(rc, frame);
        run->failure = 1813;
    }
    if (r.placed && object->kind != LOBJ_REPEATING_FRAME && object->instance && !run->failure)
        if (uint32_t status = inst_hand_over_escapes(rc, object->instance))
            run->failure = push(rc, status);
    if (r.placed && (object->graphic || drawn_display) && !run->failure) {
        pending_text drawn{object->name, r.used.x0, r.used.y0, ""};
        frame_path(run, drawn.path);
        drawn.layout = drawn_display ? drawn_display : object;
        drawn.drawn = true;
        if (object->kind == LOBJ_BUTTON)
            drawn.action_values = fmt_button_values(object);
        // The copy placed takes what the format trigger changed of its look this time.
        if (placed.attributes && placed.attributes->look.mask) {
            run->looks.push_back(placed.attributes->look);
            drawn.look = &run->looks.back();
        }
        run->page.push_back(drawn);
    }
    if (r.placed && !run->failure)
        place_move_link_texts(run, object, placed, mark);
    if (r.placed && placed.attributes && placed.attributes->escapes && !run->failure)
        if (uint32_t status = inst_hand_over_escapes(rc, placed.attributes->escapes))
            run->failure = push(rc, status);
    placed.done = r.complete;
    placed.used = r.placed ? r.used : extent{};
    placed.used_page = r.placed ? run->page_number : 0;
    if (r.placed && !placed.first_placed)
        placed.first_placed = run->page_number;
    return r;
}

// ---- Sections and pages -------------------------------------------------------------------

bool fmt_section_present(const fmt_run_data *run, uint16_t phase)
{
    switch (phase) {
    case FMT_HEADER: return run->report.header != nullptr;
    case FMT_BODY: return run->report.body || run->report.margin;
    case FMT_TRAILER: return run->report.trailer != nullptr;
    default: return true;
    }
}

void complete_deferred(run_context *rc, fmt_run_data *run)
{
    // Group values still waiting take the values their columns have at the end.
    fill_group_values(rc, run, 0);
    // Then total pages, with the pages of the report or of the last records of their frames.
    counter_end end{run, nullptr};
    defer_resolve(rc, &run->deferred, SRC_TOTAL_PAGES | 256 | SRC_LATE_FORMULA, 0, 0, fill_page_count, &end);
    defer_resolve(rc, &run->deferred, SRC_TOTAL_PAGES | 256, 0, 2, fill_page_count, &end);
}

void fmt_next_section(run_context *rc, fmt_run_data *run)
{
    if (run->phase >= FMT_COMPLETE)
        return;
    uint16_t phase = run->phase + 1;
    while (phase < FMT_COMPLETE && !fmt_section_present(run, phase))
        ++phase;
    run->phase = phase;
    if (phase == FMT_COMPLETE)
        complete_deferred(rc, run);
    run->has_snapshot = false;
}

// The page's end-of-page values: each takes the place it reserved, then the caller hears that
// the page is done (its totals may start again for the next page).
struct page_end {
    fmt_run_data *run;
    int32_t page;
};
uint32_t fill_page_end_value(run_context *rc, const defer_entry *entry, uint16_t, int32_t, void *user, int32_t *done)
{
    auto *end = static_cast<page_end *>(user);
    fmt_run_data *run = end->run;
    *done = 1;
    pending_text *p = page_text(run, entry->output);
    if (!p)
        return 0;
    const fmt_report &report = run->report;
    if ((entry->object->source_kind & SRC_LATE_PAGE) && report.late_value)
        if (int32_t code = report.late_value(rc, report.user, entry->object, end->page, entry->record))
            return static_cast<uint32_t>(code);
    const int32_t x = p->x, y = p->y;
    const auto path = std::move(p->path);
    const bool margin = static_cast<size_t>(p - run->page.data()) < run->body_start;
    p->replaced = true;
    p->output = 0;
    auto *object = const_cast<fmt_lobj *>(entry->object);
    const size_t first = run->page.size();
    text_refit_own_size(rc, run, object, x, y);
    for (size_t i = first; i < run->page.size(); ++i)
        run->page[i].path = path;
    // A margin's value stays the margin's, though its lines now come after the body's texts.
    if (margin)
        for (size_t i = first; i < run->page.size(); ++i)
            run->page[i].in_margin = true;
    return 0;
}

uint32_t fill_page_end_values(run_context *rc, fmt_run_data *run, int32_t page)
{
    run->filling_page_end = true;
    page_end end{run, page};
    const uint32_t status = defer_resolve(rc, &run->deferred, SRC_LATE | SRC_LATE_PAGE, 0, 1, fill_page_end_value, &end);
    run->filling_page_end = false;
    if (status)
        return push(rc, status);
    if (run->report.page_end) {
        if (int32_t code = run->report.page_end(rc, run->report.user, page))
            return push(rc, static_cast<uint32_t>(code));
    }
    return 0;
}

int32_t fmt_count_complete_pages(const fmt_run_data *run)
{
    return run->held.empty() ? run->page_count : run->held.front() - 1;
}

// A held page comes out once no value it waits for is still missing.
bool fmt_release_held_page(run_context *rc, fmt_run_data *run)
{
    if (run->held.empty() || defer_count_pending(rc, &run->deferred) > 0)
        return false;
    run->held.erase(run->held.begin());
    return true;
}

// A complete page waits while values it shows are still to come, and behind any page held
// before it.
void fmt_hold_page(fmt_run_data *run, int32_t number, bool waits)
{
    if (waits || !run->held.empty())
        run->held.push_back(number);
}

// The header's invariants as they stand once a page is complete: a page behind a held one is
// held too, so the held pages are the last ones, in order, and the complete ones come before
// them; a shared virtual-memory file is in use by this run as long as the run holds it.
void check_page_complete(const fmt_run_data *run, int32_t number)
{
    CA_DEBUG_CHECK(number == run->page_count);
    CA_DEBUG_CHECK(run->held.empty() || run->held.back() == number);
    CA_DEBUG_CHECK(std::is_sorted(run->held.begin(), run->held.end()));
    CA_DEBUG_CHECK(run->held.empty() || run->held.front() >= 1);
    CA_DEBUG_CHECK(fmt_count_complete_pages(run) + static_cast<int32_t>(run->held.size()) == run->page_count);
    CA_DEBUG_CHECK(!run->vm || run->vm->uses > 0);
}

// A page region's output-instance tree from the texts it placed: an output per frame, per
// record of a repeating frame (a row of it) and per text object, in placement order, each text
// naming the recorder entries of its lines. Every output covers what it holds.
struct output_tree {
    using key = output_key;
    run_context *rc;
    lout_instance *root = nullptr;
    lout_room room{};  // the tree's records, released with it
    // The run's tables for this region, emptied for the page.
    output_tree_tables::made_table &made;
    std::vector<std::pair<key, lout_instance *>> &last;
    std::vector<std::pair<lout_instance **, lout_instance **>> &tails;
    output_tree(run_context *rc, output_tree_tables &tables)
        : rc(rc), made(tables.made), last(tables.last), tails(tables.tails)
    {
        made.clear();
        last.clear();
        tails.clear();
    }

    // Taken in place at each of its few calls: a text comes by here once for each step of its
    // path, and the call itself cost about as much as finding the node.
    [[gnu::always_inline]] uint32_t child(size_t step, lout_instance *parent, lout_instance **chain,
                                          const fmt_lobj *object, uint16_t kind, uint64_t serial, lout_instance **out)
    {
        const key k{parent, object, kind, serial};
        if (last[step].first == k && last[step].second) {
            *out = last[step].second;
            return 0;
        }
        lout_instance *&node = made[k];
        if (!node) {
            if (uint32_t status = lout_create_in(rc, &room, object, kind, &node))
                return status;
            node->parent = parent;
            lout_instance **end = tails[step].first == chain ? tails[step].second : chain;
            while (*end)
                end = &(*end)->next;
            *end = node;
            tails[step] = {chain, &node->next};
        }
        last[step] = {k, node};
        *out = node;
        return 0;
    }

    // The path the text before in this tree went down, and where it ended: the texts of one
    // record mostly share it whole, and then come to the same nodes without a step down it.
    const frame_path_list *walked = nullptr;
    lout_instance *walked_parent = nullptr, **walked_chain = nullptr;
    size_t walked_steps = 0;

    // The text's node in *out (null for a text with none); `path` holds its frames (its own or
    // those it shares), `text_of` is the text its recorder entry keeps.
    uint32_t add(const pending_text &p, const frame_path_list &path, std::string_view text_of, uint32_t index,
                 lout_instance **out)
    {
        *out = nullptr;
        // Room for every step of the path at once (a repeating frame takes two, the text one):
        // a step not taken yet holds no node and no chain, so it matches nothing.
        if (const size_t steps = 2 * path.size() + 1; last.size() < steps) {
            last.resize(steps);
            tails.resize(steps);
        }
        lout_instance *parent = nullptr, **chain = &root;
        size_t step = 0;
        // The texts that share a path come here with the very one: compared only when they do not.
        if (walked == &path ||
            (walked && walked->size() == path.size() && std::equal(path.begin(), path.end(), walked->begin()))) {
            parent = walked_parent;
            chain = walked_chain;
            step = walked_steps;
        } else {
            walked = nullptr;
            for (const auto &[frame, serial] : path) {
                lout_instance *node = nullptr;
                if (uint32_t status = child(step++, parent, chain, frame, frame->kind, 0, &node))
                    return status;
                if (frame->kind == LOBJ_REPEATING_FRAME)
                    if (uint32_t status = child(step++, node, &node->rows[0], frame, LOBJ_REPETITION, serial, &node))
                        return status;
                parent = node;
                chain = &node->body;
            }
            walked_parent = parent;
            walked_chain = chain;
            walked_steps = step;
        }
        walked = &path;
        lout_instance *text = nullptr;
        if (!p.layout)
            return 0;
        if (uint32_t status = child(step, parent, chain, p.layout, 20, 0, &text))
            return status;
        if (!text)
            return 0;
        for (int32_t k = 0; k < 4; ++k)
            if (!p.links[k].empty() && !text->links[k]) {
                bool failed = false;
                text->links[k] = fmt_strdup(rc, p.links[k].c_str(), &failed);
                if (failed)
                    return FMT_ERR_ALLOC;
            }
        if (!text->recorded_count) {
            text->recorded = &text->recorded_first;
        } else {
            auto *grown = static_cast<uint32_t *>(fmt_alloc(rc, (text->recorded_count + 1u) * sizeof(uint32_t)));
            if (!grown)
                return FMT_ERR_ALLOC;
            std::memcpy(grown, text->recorded, text->recorded_count * sizeof(uint32_t));
            if (text->recorded != &text->recorded_first)
                fmt_free(rc, text->recorded);
            text->recorded = grown;
        }
        text->recorded[text->recorded_count++] = index;
        // The widest line's characters and the lines, found line by line: most texts are one.
        int32_t columns = 0, lines = 1;
        for (const char *at = text_of.data(), *end = at + text_of.size();; ++lines) {
            const auto *stop = static_cast<const char *>(std::memchr(at, '\n', static_cast<size_t>(end - at)));
            columns = std::max(columns, static_cast<int32_t>((stop ? stop : end) - at));
            if (!stop)
                break;
            at = stop + 1;
        }
        const fmt_extent placed{0, p.x, p.x + std::max(columns, 1) - 1, p.y, p.y + lines - 1};
        extent_merge(&text->text_extent, &placed);
        *out = text;
        return 0;
    }

    // Absolute extents bottom-up; once a node's own place is known, its children's places are
    // made relative to it, in the same walk.
    static fmt_extent cover(lout_instance *o)
    {
        fmt_extent e = o->text_extent;
        // Most nodes are a text's, which holds no others: the walks of its chains are passed by,
        // and where its holder walks it, it is covered in place rather than by a call of its own.
        const bool holds = o->body || o->rows[0] || o->rows[1];
        if (holds)
            for (lout_instance *chain : {o->body, o->rows[0], o->rows[1]})
                for (lout_instance *c = chain; c; c = c->next) {
                    if (c->body || c->rows[0] || c->rows[1]) {
                        const fmt_extent inner = cover(c);
                        extent_merge(&e, &inner);
                    } else {
                        place(c, c->text_extent);
                        extent_merge(&e, &c->text_extent);
                    }
                }
        place(o, e);
        if (holds)
            for (lout_instance *chain : {o->body, o->rows[0], o->rows[1]})
                for (lout_instance *c = chain; c; c = c->next) {
                    c->x -= o->x;
                    c->y -= o->y;
                }
        return e;
    }
    [[gnu::always_inline]] static void place(lout_instance *o, const fmt_extent &e)
    {
        if (!e.empty) {
            o->x = e.x0;
            o->y = e.y0;
            o->width = e.x1 - e.x0 + 1;
            o->height = e.y1 - e.y0 + 1;
        }
    }
    lout_instance *finish()
    {
        for (lout_instance *o = root; o; o = o->next)
            cover(o);
        lout_instance *tree = root;
        root = nullptr;
        return tree;
    }
};

uint32_t keep_page(run_context *rc, fmt_run_data *run, int32_t number, const std::vector<pending_text> &texts,
                   kept_page &kept, const kept_text *read = nullptr);
uint32_t write_out_page(fmt_run_data *run, int32_t number, kept_page &kept);

uint32_t fmt_format_page(run_context *rc, fmt_run_data *run, bool check)
{
    if (run->phase > FMT_TRAILER)
        return 0;
    if (rc->page_limit > 0 && run->physical_total >= rc->page_limit)
        return push(rc, 1812);
    if (check) {
        // The note names the first object that found no room since the last check, so it is
        // cleared only once this check has passed.
        const bool moved = progress_moved(run);
        if (run->has_snapshot && !moved)
            return note_to_1814(rc);
        run->has_snapshot = true;
        fmt_state *state = fmt_current_state(rc);
        state->unfit_object = nullptr;
        state->unfit_code = 0;
        if (uint32_t status = cancel_check(rc))
            return status;
    }
    const fmt_report &report = run->report;
    fmt_lobj *main = run->phase == FMT_HEADER ? report.header
                     : run->phase == FMT_TRAILER ? report.trailer
                                                 : report.margin;
    fmt_lobj *second = run->phase == FMT_BODY ? report.body : nullptr;
    const int32_t panels = run->phase == FMT_BODY ? std::max<int32_t>(1, report.panels_across) *
                                                        std::max<int32_t>(1, report.panels_down)
                                                  : 1;
    if (rc->progress)
        rc->progress(rc, run->page_count + 1, 0);
    ++run->logical_pages;
    ++run->page_number;
    run->page.clear();
    // The page takes the escapes that objects of the pages before it handed over.
    fmt_run_data::page_escapes taken;
    for (int32_t which = 0; which < 2; ++which) {
        char text[ESCAPE_TEXT_SIZE];
        if (fmt_take_page_escape(rc, which, text, &taken.type[which]))
            taken.text[which].assign(text, strnlen(text, ESCAPE_TEXT_SIZE - 1));
    }
    run->body_start = 0;
    pgnum_saved *saved = nullptr;
    if (uint32_t status = pgnum_save(rc, run->counters.data(), static_cast<uint16_t>(run->counters.size()), &saved))
        return status;
    pgnum_advance(rc, run->counters.data(), static_cast<uint16_t>(run->counters.size()),
                  section_bit(run->phase), &run->panels);
    const extent region{0, report.width, 0, report.height};
    // A region's root of fixed size keeps its objects inside that size (the body's area on a
    // page it shares with the margin).
    auto region_of = [&](const fmt_lobj *root) {
        extent e{region.x0 + root->x, region.x1, region.y0 + root->y, region.y1};
        if (root->horizontal == SIZE_FIXED && root->width > 0)
            e.x1 = std::min(e.x1, e.x0 + root->width);
        if (root->vertical == SIZE_FIXED && root->height > 0)
            e.y1 = std::min(e.y1, e.y0 + root->height);
        return e;
    };
    bool section_complete = true;
    if (main) {
        if (run->phase == FMT_BODY)
            place_reset_subtree(run, rc, main);  // the margin repeats on every body page
        place_result m = place_layout_object(rc, run, main, region_of(main));
        section_complete = m.complete;
        if (run->failure) {
            fmt_free(rc, saved);
            return run->failure;
        }
        if (run->phase != FMT_BODY && m.complete && run->page.empty()) {
            // An empty header or trailer page is no page: the counters are as before it, and the
            // escapes it took wait for the next page.
            pgnum_restore(rc, run->counters.data(), static_cast<uint16_t>(run->counters.size()), saved);
            const fmt_state *state = fmt_current_state(rc);
            for (int32_t which = 0; which < 2; ++which)
                if (taken.type[which] && !state->page_escape_types[which])
                    if (uint32_t status = fmt_keep_page_escape(rc, which, taken.text[which].c_str(), taken.type[which]))
                        return push(rc, status);
            --run->logical_pages;
            --run->page_number;
            fmt_next_section(rc, run);
            return 0;
        }
    }
    fmt_free(rc, saved);
    run->body_start = run->page.size();
    if (second) {
        place_result b = place_layout_object(rc, run, second, region_of(second));
        section_complete = b.complete;
    }
    if (run->failure)
        return run->failure;
    if (uint32_t status = cancel_check(rc))
        return status;
    if (uint32_t status = fill_page_end_values(rc, run, run->page_count + 1))
        return status;
    const int32_t number = ++run->page_count;
    run->escapes.push_back(std::move(taken));
    bool waits = false;
    size_t placed = 0;  // the page's texts but those placed anew
    for (size_t i = 0; i < run->page.size(); ++i) {
        pending_text &p = run->page[i];
        if (p.replaced)
            continue;
        if (i < run->body_start)
            p.in_margin = true;
        if (p.output) {
            // Its deferred entries name its recorder entry from now on.
            defer_replace_output(rc, &run->deferred, p.output, static_cast<int64_t>(run->placed_total + placed));
            waits = true;
        }
        ++placed;
    }
    kept_page &kept = run->kept_pages.add(number);
    kept.first = run->placed_total;
    kept.count = placed;
    run->placed_total += kept.count;
    // A page that waits, or waits behind one, is held: it is packed.
    const bool held = waits || !run->held.empty();
    uint32_t status = held ? write_out_page(run, number, kept) : keep_page(rc, run, number, run->page, kept);
    run->page.clear();
    if (status)
        return push(rc, status);
    fmt_hold_page(run, number, waits);
    check_page_complete(run, number);
    if (section_complete)
        fmt_next_section(rc, run);
    run->physical_total += panels;
    if (rc->page_limit > 0 && run->physical_total > rc->page_limit)
        return push(rc, 1812);
    return 0;
}

void free_placed(fmt_placed &p, const kept_page *page = nullptr)
{
    if (!page || !page->owns_text(p.text))
        std::free(p.text);
    // Most texts have no codes, action values or links: a page's end frees each entry of the
    // page, and a call for every null among them was a good part of that.
    if (p.action_values)
        std::free(p.action_values);
    if (p.codes)
        std::free(p.codes);
    if (p.links[0] || p.links[1] || p.links[2] || p.links[3])
        for (char *link : p.links)
            if (link)
                std::free(link);
}

// The recorder entries and output trees of a page's placed texts (those placed anew passed by),
// their entries numbered from the page's first. A page read back from its bytes gives its texts
// as they were read (`read`, one for each text taken), which the entries then keep as they are.
uint32_t keep_page(run_context *rc, fmt_run_data *run, int32_t number, const std::vector<pending_text> &texts,
                   kept_page &kept, const kept_text *read)
{
    output_tree trees[2] = {{rc, run->tree_tables[0]}, {rc, run->tree_tables[1]}};
    // Room for the page at once: blocks this size grown step by step cost the C library's
    // slow path at every step, for every page.
    kept.entries.reserve(kept.entries.size() + kept.count);
    // A text's node and, mostly shared with its neighbours, those of its frame and record;
    // room for all of the page's in each region's table, which a page's start empties without
    // touching its entries, rather than a walk of the texts to count the margin's.
    for (output_tree &tree : trees)
        tree.made.reserve(2 * kept.count);
    // The page's texts go into one block, its first time here.
    char *next_text = nullptr;
    if (!kept.texts) {
        size_t size = 0;
        for (const pending_text &p : texts)
            if (!p.replaced)
                size += p.text.size() + 1;
        kept.texts.reset(new (std::nothrow) char[size ? size : 1]);
        if (!kept.texts)
            return push(rc, FMT_ERR_ALLOC);
        kept.texts_size = size;
        next_text = kept.texts.get();
    }
    auto copy_text = [&](const std::string &text) {
        if (!next_text)
            return strdup(text.c_str());
        char *copy = next_text;
        std::memcpy(copy, text.c_str(), text.size() + 1);
        next_text += text.size() + 1;
        return copy;
    };
    size_t i = 0;
    // Given up at text `from`: the texts from it on that no entry took yet go with the trees.
    auto give_up = [&](size_t from, char *text, uint32_t status) {
        if (!kept.owns_text(text))
            std::free(text);
        for (size_t k = from + 1; read && k < kept.count; ++k)
            if (!kept.owns_text(read[k].text))
                std::free(read[k].text);
        for (output_tree &tree : trees)
            lout_release_all(rc, tree.finish());
        return status;
    };
    const frame_path_list *path = nullptr;  // the frames of the texts that share them
    for (const pending_text &p : texts) {
        if (p.replaced)
            continue;
        if (!p.same_path)
            path = &p.path;
        CA_DEBUG_CHECK(path);
        char *text = read ? read[i].text : copy_text(p.text);
        const std::string_view text_of = read ? std::string_view(text, read[i].size) : std::string_view(p.text);
        lout_instance *node = nullptr;
        if (uint32_t status =
                trees[p.in_margin ? 0 : 1].add(p, *path, text_of, static_cast<uint32_t>(kept.first + i), &node))
            return give_up(i, text, status);
        // Every field named, so that nothing clears the entry before it is written: a cleared
        // block this size is a slow string store, once for every text of every page.
        const bool boxed = p.layout && !p.drawn && !p.angle;
        uint8_t *action_values = nullptr;
        if (!p.action_values.empty()) {
            action_values = static_cast<uint8_t *>(std::malloc(p.action_values.size()));
            if (!action_values)
                return give_up(i, text, push(rc, FMT_ERR_ALLOC));
            std::memcpy(action_values, p.action_values.data(), p.action_values.size());
        }
        auto link = [&](int32_t k) { return p.links[k].empty() ? nullptr : strdup(p.links[k].c_str()); };
        CA_DEBUG_CHECK(kept.entries.size() < kept.entries.capacity());
        kept.entries.push_back(fmt_placed{
            .page = number,
            .object = p.object,
            .x = p.x,
            .y = p.y,
            .text = text,
            .angle = p.angle,
            .centre_x = p.centre_x,
            .centre_y = p.centre_y,
            .look = p.look,
            .width = p.width,
            .codes = copy_codes(p.codes),
            .code_count = static_cast<uint16_t>(p.codes.size()),
            .drawn = p.drawn ? p.layout : nullptr,
            .links = {link(0), link(1), link(2), link(3)},
            .direction = uint8_t(p.layout && p.layout->text_direction == 2 ? 2 : 1),
            .action_values = action_values,
            .action_values_length = uint32_t(p.action_values.size()),
            .alignment = uint16_t(boxed ? p.layout->alignment & (ALIGN_CENTRE | ALIGN_RIGHT) : 0),
            .box_width = !boxed                                 ? 0
                         : p.layout->horizontal == SIZE_FIXED  ? p.layout->width
                         : p.layout->horizontal == SIZE_EXPAND ? std::max(p.layout->width, p.width)
                                                               : p.width,
            .rise = p.rise,
        });
        // The node holds its first entry, which the page's reader takes it with: the entries
        // were made room for at once, so it stays where it is while the page is kept.
        if (node && !node->instance)
            node->instance = &kept.entries.back();
        ++i;
    }
    kept.trees[0] = trees[0].finish();
    kept.trees[1] = trees[1].finish();
    return 0;
}

// A written-out page's bytes. Numbers are variable-length (seven bits a byte, low first, signed
// ones zigzagged), and pointers into this run's own layout and looks, which outlive the file,
// are kept as their distance from the one before in the same place: a page's texts mostly
// repeat their objects, frames and looks, so each of them takes a byte or two where the
// fixed-size form took eight, and the file a page goes to is several times shorter. A row's
// texts repeat the row before's column by column: a text whose object one of the few texts
// before it had names that text, and takes its layout from it; a path's frames and serials
// count from the same level of the text before.
struct page_writer {
    // The bytes written are those of `bytes` up to `at`, and `bytes` grows ahead of them so that
    // a number costs no more than its own bytes. `bytes` is the run's, kept from page to page, so
    // that a page is written into the room the pages before it made. The place written next is
    // held apart from the string: a byte stored through the string's own data would have it
    // read again for every byte.
    explicit page_writer(std::string &into) : bytes(into), at(into.data()), end(into.data() + into.size()) {}
    std::string &bytes;
    char *at;
    char *end;
    uint64_t last[8] = {};  // the previous pointer or serial of each place
    // The most bytes one number takes.
    static constexpr size_t kNumberSize = 10;
    size_t used() const { return static_cast<size_t>(at - bytes.data()); }
    // Room is made once for all of a text's bytes (at most `n`) before any of them is written:
    // a test of the room left for every number was most of the cost of writing it.
    void room(size_t n)
    {
        if (static_cast<size_t>(end - at) >= n)
            return;
        const size_t done = used();
        bytes.resize(std::max(2 * bytes.size(), done + n + 256));
        at = bytes.data() + done;
        end = bytes.data() + bytes.size();
    }
    [[gnu::always_inline]] void number(uint64_t v)
    {
        char *b = at;
        while (v > 0x7f) {
            *b++ = static_cast<char>((v & 0x7f) | 0x80);
            v >>= 7;
        }
        *b++ = static_cast<char>(v);
        at = b;
    }
    void signed_number(int64_t v) { number((static_cast<uint64_t>(v) << 1) ^ static_cast<uint64_t>(v >> 63)); }
    // A value told by its difference from the last one of its place.
    void relative(uint64_t v, int place) { relative(v, place, last[place]); }
    // The same from another value, the new one still the place's last.
    void relative(uint64_t v, int place, uint64_t from)
    {
        signed_number(static_cast<int64_t>(v - from));
        last[place] = v;
    }
    void pointer(const void *p, int place) { relative(reinterpret_cast<uintptr_t>(p), place); }
    void text(const std::string &t)
    {
        number(t.size());
        std::memcpy(at, t.data(), t.size());
        at += t.size();
    }
};
struct page_reader {
    // Read by a cursor of its own: one kept as an offset into the string would have the
    // string's size and data read again for every byte.
    explicit page_reader(const std::string &from) : at(from.data()), end(from.data() + from.size()) {}
    const char *at;
    const char *end;
    uint64_t last[8] = {};
    [[gnu::always_inline]] uint64_t number()
    {
        // Most numbers are a byte: a small step from the place's last value, a short length.
        if (at < end && !(*at & 0x80))
            return static_cast<unsigned char>(*at++);
        uint64_t v = 0;
        const char *b = at;
        for (int shift = 0; b < end; shift += 7) {
            const auto c = static_cast<unsigned char>(*b++);
            v |= uint64_t(c & 0x7f) << shift;
            if (!(c & 0x80))
                break;
        }
        at = b;
        return v;
    }
    [[gnu::always_inline]] int64_t signed_number()
    {
        const uint64_t v = number();
        return static_cast<int64_t>((v >> 1) ^ (~(v & 1) + 1));
    }
    uint64_t relative(int place) { return relative(place, last[place]); }
    uint64_t relative(int place, uint64_t from) { return last[place] = from + static_cast<uint64_t>(signed_number()); }
    template <typename T> T *pointer(int place) { return reinterpret_cast<T *>(static_cast<uintptr_t>(relative(place))); }
    void text(std::string &t)
    {
        const size_t n = std::min<size_t>(number(), static_cast<size_t>(end - at));
        t.assign(at, n);
        at += n;
    }
    // The text copied to `into` with its end, as its recorder entry keeps it; its length.
    size_t text(char *into)
    {
        const size_t n = std::min<size_t>(number(), static_cast<size_t>(end - at));
        std::memcpy(into, at, n);
        into[n] = 0;
        at += n;
        return n;
    }
    void skip_text() { at += std::min<size_t>(number(), static_cast<size_t>(end - at)); }
};
// The places of a written-out text's pointers and serials.
enum : int { kAtObject, kAtLook, kAtLayout, kAtFrame, kAtSerial };
// A written-out text starts with which of its rarer parts follow: most texts are not turned,
// raised, coded or linked, and share the frames they were placed in with the text before.
constexpr uint64_t kDrawn = 1, kInMargin = 2, kRise = 4, kTurned = 8, kCodes = 16, kLinks = 32, kSamePath = 64;
// How many texts back a text may find one of its own object.
constexpr size_t kRecentTexts = 8;

// Blocks of the virtual-memory file stay well inside its pages: a character run's are a little
// over 4 kilobytes, a bitmap run's 64. Fewer, larger blocks keep the file's purges short.
uint32_t page_chunk(const fmt_run_data *run)
{
    return run->bitmap ? 60000 : 4000;
}
// Packed pages kept in memory before further ones go to the file: a report of a hundred pages
// or so makes no file, and a longer one keeps no more than this in memory.
constexpr size_t kPackedInMemory = size_t(1) << 20;
// The first held pages stay as they were placed, up to this much memory of their own: a short
// report's page is then neither encoded nor decoded, and a long one holds no more than this.
constexpr size_t kHeldInMemory = quendal_limits::format_held_pages;

// The memory a placed text holds.
size_t held_size_of(const pending_text &p)
{
    size_t size = sizeof p + p.text.capacity() + p.codes.capacity() * sizeof(fmt_placed_code) +
                  (p.path.size() > 4 ? p.path.capacity() * sizeof(p.path[0]) : 0) + p.action_values.capacity();
    for (const std::string &link : p.links)
        size += link.capacity();
    return size;
}

// Writes a held page's placed texts to the virtual-memory file; the entries that take a value
// later stay in memory, where the value goes.
uint32_t write_out_page(fmt_run_data *run, int32_t number, kept_page &kept)
{
    size_t held_size = 0, i = 0;
    for (const pending_text &p : run->page) {
        // One placed anew is held with the rest as it is, and takes no entry.
        held_size += held_size_of(p);
        if (p.replaced)
            continue;
        if (p.output) {
            fmt_placed &entry = kept.waiting.emplace_back(kept.first + i, fmt_placed{}).second;
            entry = fmt_placed{number, p.object, p.x, p.y, strdup(p.text.c_str()), 0, 0, 0, nullptr, 0,
                               nullptr, 0, nullptr, {}, 1, nullptr, 0, 0, 0, p.rise};
        }
        ++i;
    }
    kept.packed = true;
    if (run->held_in_memory + held_size <= kHeldInMemory) {
        run->held_in_memory += held_size;
        kept.held_size = held_size;
        kept.held = std::move(run->page);
        // The next page takes about as many texts: room for them at once, not grown text by text.
        run->page.reserve(kept.held.size());
        return 0;
    }
    page_writer w(run->page_bytes);
    w.room(kept.count * 16);
    const frame_path_list *path_before = nullptr;
    // The texts written last, so that one of an object that a few texts before had (the same
    // column of the row before) names that text instead of the object.
    const pending_text *recent[kRecentTexts] = {};
    size_t written = 0, text_bytes = 0;
    for (const pending_text &p : run->page) {
        if (p.replaced)
            continue;
        text_bytes += p.text.size() + 1;
        bool links = !p.action_values.empty();
        size_t link_bytes = p.action_values.size();
        for (const std::string &link : p.links) {
            links = links || !link.empty();
            link_bytes += link.size();
        }
        // Fourteen numbers at most besides the codes, the path and the links, and the texts.
        w.room(page_writer::kNumberSize * (14 + 2 * p.codes.size() + 2 * p.path.size() + 5) + p.text.size() +
               link_bytes);
        const frame_path_list *before = path_before;
        const bool same_path = before && before->size() == p.path.size() &&
                               std::equal(p.path.begin(), p.path.end(), before->begin());
        path_before = &p.path;
        const uint64_t flags = (p.drawn ? kDrawn : 0) | (p.in_margin ? kInMargin : 0) | (p.rise ? kRise : 0) |
                               (p.angle || p.centre_x || p.centre_y ? kTurned : 0) |
                               (p.codes.empty() ? 0 : kCodes) | (links ? kLinks : 0) | (same_path ? kSamePath : 0);
        w.number(flags);
        size_t back = 0;
        for (size_t k = 1; k <= std::min(written, kRecentTexts) && !back; ++k)
            if (recent[(written - k) % kRecentTexts]->object == p.object)
                back = k;
        const pending_text *like = back ? recent[(written - back) % kRecentTexts] : nullptr;
        recent[written++ % kRecentTexts] = &p;
        w.number(back);
        if (like)
            w.last[kAtObject] = reinterpret_cast<uintptr_t>(p.object);
        else
            w.pointer(p.object, kAtObject);
        w.signed_number(p.x);
        w.signed_number(p.y);
        if (flags & kRise)
            w.signed_number(p.rise);
        w.text(p.text);
        if (flags & kTurned) {
            w.signed_number(p.angle);
            w.signed_number(p.centre_x);
            w.signed_number(p.centre_y);
        }
        w.pointer(p.look, kAtLook);
        w.signed_number(p.width);
        if (flags & kCodes) {
            w.number(p.codes.size());
            for (const fmt_placed_code &c : p.codes) {
                w.signed_number(c.column);
                w.number(c.number);
            }
        }
        if (!(flags & kSamePath)) {
            // Each level from the same level of the text before, where it had one: a record's
            // texts are in the frames of the record before it, and its own serial is one on.
            w.number(p.path.size());
            for (size_t level = 0; level < p.path.size(); ++level) {
                const bool beside = before && level < before->size();
                w.relative(reinterpret_cast<uintptr_t>(p.path[level].frame), kAtFrame,
                           beside ? reinterpret_cast<uintptr_t>((*before)[level].frame) : w.last[kAtFrame]);
                w.relative(p.path[level].serial, kAtSerial, beside ? (*before)[level].serial : w.last[kAtSerial]);
            }
        }
        w.relative(reinterpret_cast<uintptr_t>(p.layout), kAtLayout,
                   like ? reinterpret_cast<uintptr_t>(like->layout) : w.last[kAtLayout]);
        if (flags & kLinks) {
            for (const std::string &link : p.links)
                w.text(link);
            w.text(p.action_values);
        }
    }
    const size_t used = w.used();
    kept.written = used;
    kept.text_bytes = text_bytes;
    if (run->packed_in_memory + used <= kPackedInMemory) {
        run->packed_in_memory += used;
        kept.bytes.assign(w.bytes.data(), used);
        return 0;
    }
    const uint32_t chunk = page_chunk(run);
    kept.chunks.reserve((used + chunk - 1) / chunk);
    for (size_t at = 0; at < used; at += chunk) {
        const uint32_t size = static_cast<uint32_t>(std::min<size_t>(chunk, used - at));
        ca_memory_handle *h = cavmdup(run->vm->vm, w.bytes.data() + at, size);
        if (!h)
            return FMT_ERR_ALLOC;
        kept.chunks.push_back(h);
    }
    return 0;
}

// Makes a written-out page's entries and trees again, with the values its waiting entries took.
uint32_t read_in_page(run_context *rc, fmt_run_data *run, int32_t number, kept_page &kept)
{
    if (!kept.packed)
        return 0;
    if (kept.held_size) {
        // Held as placed: only the values that came later go in.
        std::vector<pending_text> texts = std::move(kept.held);
        run->held_in_memory -= kept.held_size;
        kept.held_size = 0;
        kept.packed = false;
        size_t i = 0;
        for (pending_text &p : texts) {
            if (p.replaced)
                continue;
            p.output = 0;
            if (const fmt_placed *waiting = kept.waiting_entry(kept.first + i++))
                p.text = waiting->text;
        }
        for (auto &[index, entry] : kept.waiting)
            free_placed(entry);
        kept.waiting.clear();
        return keep_page(rc, run, number, texts, kept);
    }
    run->packed_in_memory -= kept.bytes.size();
    // A page that went to the file is gathered in the run's room for it, kept from page to page
    // and made as long as the page at once: grown chunk by chunk it was copied again each time.
    std::string &bytes = kept.chunks.empty() ? kept.bytes : run->page_read_bytes;
    if (!kept.chunks.empty()) {
        bytes.clear();
        bytes.reserve(kept.written);
    }
    // Each chunk goes as soon as it is copied: one still held would be paged out again to make
    // room for reading the next, and read back once more only to be freed.
    for (size_t c = 0; c < kept.chunks.size(); ++c) {
        ca_memory_handle *h = kept.chunks[c];
        const auto *data = static_cast<const char *>(cavlock(run->vm->vm, h));
        if (!data) {
            kept.chunks.erase(kept.chunks.begin(), kept.chunks.begin() + std::ptrdiff_t(c));
            return FMT_ERR_ALLOC;
        }
        bytes.append(data, std::min<size_t>(page_chunk(run), kept.written - std::min(kept.written, bytes.size())));
        cavunlock(run->vm->vm, h);
        cavfree(run->vm->vm, h);
    }
    kept.chunks.clear();
    std::vector<pending_text> &texts = run->unpacked;
    texts.resize(kept.count);
    // The texts go from the bytes into the run's room for them, kept from page to page, each
    // as its entry keeps it (one that took its value later keeps that value's own block), and
    // from there into the page's block in one piece, made once the bytes are given up so that
    // it may take their place.
    std::vector<kept_text> &read = run->unpacked_texts;
    read.resize(kept.count);
    std::string &room = run->unpacked_text_bytes;
    if (room.size() < kept.text_bytes)
        room.resize(kept.text_bytes);
    char *next_text = room.data();
    size_t next_waiting = 0;
    page_reader r(bytes);
    const frame_path_list *path_held = nullptr;  // the frames of the texts that share them
    for (size_t i = 0; i < kept.count; ++i) {
        pending_text &p = texts[i];
        p.output = 0;
        const uint64_t flags = r.number();
        p.drawn = flags & kDrawn;
        p.in_margin = flags & kInMargin;
        const size_t back = static_cast<size_t>(r.number());
        const pending_text *like = back && back <= i ? &texts[i - back] : nullptr;
        if (like)
            r.last[kAtObject] = reinterpret_cast<uintptr_t>(p.object = like->object);
        else
            p.object = r.pointer<const char>(kAtObject);
        p.x = int32_t(r.signed_number());
        p.y = int32_t(r.signed_number());
        p.rise = flags & kRise ? int32_t(r.signed_number()) : 0;
        if (next_waiting < kept.waiting.size() && kept.waiting[next_waiting].first == kept.first + i) {
            fmt_placed &waiting = kept.waiting[next_waiting++].second;
            read[i] = {waiting.text, std::strlen(waiting.text)};
            waiting.text = nullptr;
            r.skip_text();
        } else {
            read[i] = {next_text, r.text(next_text)};
            next_text += read[i].size + 1;
        }
        p.angle = 0;
        p.centre_x = p.centre_y = 0;
        if (flags & kTurned) {
            p.angle = int16_t(r.signed_number());
            p.centre_x = int32_t(r.signed_number());
            p.centre_y = int32_t(r.signed_number());
        }
        p.look = r.pointer<const fmt_look>(kAtLook);
        p.width = int32_t(r.signed_number());
        p.codes.resize(flags & kCodes ? static_cast<size_t>(r.number()) : 0);
        for (fmt_placed_code &c : p.codes) {
            c.column = int32_t(r.signed_number());
            c.number = uint16_t(r.number());
        }
        p.same_path = flags & kSamePath;
        if (!p.same_path) {
            p.path.resize(static_cast<size_t>(r.number()));
            const frame_path_list *before = path_held;
            path_held = &p.path;
            for (size_t level = 0; level < p.path.size(); ++level) {
                const bool beside = before && level < before->size();
                auto &[frame, serial] = p.path.begin()[level];
                frame = reinterpret_cast<const fmt_lobj *>(static_cast<uintptr_t>(
                    r.relative(kAtFrame, beside ? reinterpret_cast<uintptr_t>((*before)[level].frame) : r.last[kAtFrame])));
                serial = r.relative(kAtSerial, beside ? (*before)[level].serial : r.last[kAtSerial]);
            }
        }
        p.layout = reinterpret_cast<const fmt_lobj *>(static_cast<uintptr_t>(
            r.relative(kAtLayout, like ? reinterpret_cast<uintptr_t>(like->layout) : r.last[kAtLayout])));
        if (flags & kLinks) {
            for (std::string &link : p.links)
                r.text(link);
            r.text(p.action_values);
        } else {
            for (std::string &link : p.links)
                link.clear();
            p.action_values.clear();
        }
    }
    kept.bytes = std::string{};
    kept.packed = false;
    for (auto &[index, entry] : kept.waiting)
        free_placed(entry);
    kept.waiting.clear();
    const size_t used = static_cast<size_t>(next_text - room.data());
    auto in_room = [&](const char *text) { return text >= room.data() && text < room.data() + used; };
    kept.texts.reset(new (std::nothrow) char[kept.text_bytes ? kept.text_bytes : 1]);
    if (!kept.texts) {
        for (kept_text &t : read)
            if (!in_room(t.text))
                std::free(t.text);
        return push(rc, FMT_ERR_ALLOC);
    }
    kept.texts_size = kept.text_bytes;
    std::memcpy(kept.texts.get(), room.data(), used);
    for (kept_text &t : read)
        if (in_room(t.text))
            t.text = kept.texts.get() + (t.text - room.data());
    return keep_page(rc, run, number, texts, kept, read.data());
}

void free_kept_page(run_context *rc, fmt_run_data *run, kept_page &kept)
{
    run->packed_in_memory -= kept.bytes.size();
    run->held_in_memory -= kept.held_size;
    lout_release_all(rc, kept.trees[0]);
    lout_release_all(rc, kept.trees[1]);
    for (fmt_placed &p : kept.entries)
        free_placed(p, &kept);
    for (auto &[index, entry] : kept.waiting)
        free_placed(entry);
    for (ca_memory_handle *h : kept.chunks)
        cavfree(run->vm->vm, h);
    kept = kept_page{};
}

void fmt_free_state(run_context *rc, fmt_run_data *run)
{
    for (kept_page &page : run->kept_pages.pages)
        free_kept_page(rc, run, page);
    run->kept_pages.pages.clear();
    for (auto &[object, inst] : run->instances)
        free_instance(rc, inst);
    run->instances.clear();
    for (auto &[object, kept] : run->kept)
        free_kept(rc, kept);
    run->kept.clear();
    for (progress_node *&root : run->snapshot) {
        progress_free(root);
        root = nullptr;
    }
    defer_free(rc, &run->deferred);
    for (fmt_lobj *object : run->objects)
        if (object->kind == LOBJ_TEXT)
            bpref_free_prepared(rc, object);
    if (run->vm && --run->vm->uses == 0) {
        cavdestroy(run->vm->vm);
        delete run->vm;
    }
    run->vm = nullptr;
    run->looks.clear();
    if (rc->bridge && rc->bridge->set_attributes == fmt_set_attributes) {
        rc->bridge->set_attributes = run->previous_receiver;
        rc->bridge->set_attributes_data = run->previous_receiver_data;
        rc->bridge->character_mode = run->previous_character_mode;
        rc->bridge->set_field = run->previous_field_receiver;
    }
}

// A FALSE answer of the report's triggers stops the run: 1825 before the report, 1826 between
// pages. A trigger that fails stops it with the message that said why, and no other.
// Whoever follows the run (the status window) hears each trigger's step as it begins: -2
// before the report, -3 between pages, -4 after it.
void trigger_step(run_context *rc, int32_t step)
{
    if (rc->progress)
        rc->progress(rc, step, 0);
}

uint32_t fmt_run_before_report_trigger(run_context *rc, fmt_run_data *run)
{
    if (!run->report.before_report)
        return 0;
    trigger_step(rc, -2);
    uint8_t answer = 0;
    if (const int32_t failed = run->report.before_report(rc, run->report.user, &answer))
        return static_cast<uint32_t>(failed);
    return answer ? 0 : push(rc, 1825);
}

uint32_t fmt_run_between_pages_trigger(run_context *rc, fmt_run_data *run)
{
    if (!run->report.between_pages)
        return 0;
    trigger_step(rc, -3);
    uint8_t answer = 0;
    if (const int32_t failed = run->report.between_pages(rc, run->report.user, &answer))
        return static_cast<uint32_t>(failed);
    return answer ? 0 : push(rc, 1826);
}

// The trigger after the report: its answer is not looked at, but its failure is the run's.
uint32_t fmt_run_after_report_trigger(run_context *rc, fmt_run_data *run)
{
    if (!run->report.after_report)
        return 0;
    trigger_step(rc, -4);
    return static_cast<uint32_t>(run->report.after_report(rc, run->report.user));
}

// The run's objects, page counters and panels; bindings and marks of the layout; then the
// before-report trigger.
uint32_t fmt_prepare_run(run_context *rc, fmt_run_data *run)
{
    const fmt_report *report = &run->report;
    uint32_t status = 0;
    for (fmt_lobj *region : {report->header, report->trailer, report->body, report->margin})
        collect(run, region);
    // Every field of a page source counts the report's pages from 1; one with a reset frame
    // stays at 1 until that frame starts, then counts the pages of each of its records.
    for (fmt_lobj *object : run->objects) {
        if (object->kind == LOBJ_FIELD && (object->source_kind & PAGE_SOURCES)) {
            if (object->page_reset)
                run->reset_counters.emplace(object->page_reset, run->counters.size());
            run->counter_of[object] = run->counters.size();
            run->counters.push_back(object->page_reset
                                        ? pgnum_counter{PGNUM_HEADER | PGNUM_BODY | PGNUM_TRAILER, 1, 1, 1, 1, 3}
                                        : pgnum_counter{PGNUM_HEADER | PGNUM_BODY | PGNUM_TRAILER, 1, 1, 0, 0, 2});
        }
    }
    const uint16_t across = std::max<uint16_t>(1, report->panels_across);
    const uint16_t down = std::max<uint16_t>(1, report->panels_down);
    run->panels = pgnum_layout{{{1, 1}, {across, down}, {1, 1}}, report->width, report->height,
                               report->width, report->height, 0};
    const fmt_name_table names{run->objects.data(), static_cast<uint16_t>(run->objects.size())};
    for (fmt_lobj *region : {report->header, report->trailer, report->body, report->margin})
        if ((status = laybind_object_tree(rc, region, &names)))
            return status;
    int32_t body_static = 0;
    if ((status = laybind_mark_static(rc, report->body, 1, &body_static)))
        return status;
    if (report->body) {
        report->body->page_mark = 0;
        if ((status = laybind_mark_print_condition(rc, report->body)))
            return status;
    }
    if (report->margin) {
        report->margin->page_mark = 1;
        if ((status = laybind_mark_print_condition(rc, report->margin)))
            return status;
    }
    if ((status = fmt_run_before_report_trigger(rc, run)))
        return status;
    if ((status = cancel_check(rc)))
        return status;
    return 0;
}

} // namespace

void fmt_report_error_stack(run_context *rc, int32_t code)
{
    ca_context *ca = rc->ca;
    if (caxernerrors(ca) <= 0 && code == -1)
        caxer0push(ca, 65);
    const int32_t n = caxernerrors(ca);
    ca_error_entry *top = n > 0 ? caxerget(ca, n - 1) : nullptr;
    const uint32_t t = top ? top->code : 0;
    if (t >= 1 && t <= 4232) {
        // The run's own messages carry their texts as arguments in order.
        const bool first_only = t == 302 || t == 305;
        const bool none = (t >= 301 && t <= 499 && !first_only);
        for (int32_t i = 0; !none && i < top->nparams && i < 10 && (!first_only || i == 0); ++i)
            err_set_message_arg(rc, i, top->params[i], 1);
        err_report_message(rc, static_cast<int32_t>(t), nullptr);
    } else if (t > 4232) {
        // A common-area error id: five letters of five bits and a number; its facility decides.
        char letter[5];
        for (int i = 0; i < 5; ++i)
            letter[i] = static_cast<char>('a' + ((t >> (27 - 5 * i)) & 31));
        int32_t number = 999;
        bool with_text = true;
        if (letter[0] == 'c' && letter[1] == 'a')
            number = letter[2] == 'v' ? 65 : 66;
        else if (letter[0] == 's' && letter[1] == 'c' && letter[2] == 'a')
            number = letter[3] == 'f' || letter[3] == 'b' ? 81 : 82;
        else if (letter[0] == 'd' && letter[1] == 'e')
            number = 1437;
        else if (letter[0] == 'n' && letter[1] == 'n')
            number = 76, with_text = false;
        else
            with_text = false;
        char text[513] = "";
        int32_t truncated = 0;
        if (with_text && number != 1437)
            caxerformat(ca, top, text, sizeof text, &truncated);
        err_report_message(rc, number, text[0] ? text : nullptr);
    }
    rc->pending_kind = 0;
    rc->pending_code = 0;
    rc->pending_flags = 0;
    err_free_saved_stack(rc, &rc->saved_error);
    caxerclear(ca);
    if (rc->error_frame)
        errfr_clear(rc, rc->error_frame);
}

int32_t fmt_warn_or_ask_cancel(run_context *rc, int32_t number, const char *text)
{
    // With the interactive shell up the user is asked, and may cancel the run (99).
    if (rc->shell_warning)
        return rc->shell_warning(rc, number, text) == 99 ? 99 : 0;
    err_set_message_arg(rc, 0, text ? text : "", 1);
    err_report_message(rc, number, nullptr);
    return 0;
}

int32_t fmt_lookup_object_name(run_context *, const fmt_lobj *object, const char **name, char *buffer, size_t size)
{
    *name = object && object->name ? object->name : "";
    if (buffer && size) {
        // Every object's name is set as its binding's message argument: copied, not printed.
        const size_t n = std::min(std::strlen(*name), size - 1);
        std::memcpy(buffer, *name, n);
        buffer[n] = '\0';
        *name = buffer;
    }
    return 0;
}

void fmt_set_object_name_arg(run_context *rc, const fmt_lobj *object, int32_t index)
{
    char name[81];
    const char *text = nullptr;
    if (fmt_lookup_object_name(rc, object, &text, name, sizeof name) == 0)
        err_set_message_arg(rc, index, text, 1);
}

void fmt_set_unfit_message_args(run_context *rc)
{
    fmt_state *state = fmt_current_state(rc);
    err_set_message_arg(rc, 0, state && state->unfit_object ? state->unfit_object : "", 1);
    const int32_t code = state ? state->unfit_code : 0;
    err_set_message_arg(rc, 1, code >= 1 && code <= 3 ? msg_text(rc, 32519 + code) : "", 1);
    if (state) {
        state->unfit_object = nullptr;
        state->unfit_code = 0;
    }
}

uint32_t fmt_start_run(run_context *rc, int32_t bitmap, const fmt_report *report,
                       int32_t destination, fmt_state **out)
{
    *out = nullptr;
    caxerclear(rc->ca);
    rc->result_code = 0;
    rc->cancel_state = 0;
    fmt_state *previous = fmt_current_state(rc);
    auto *state = static_cast<fmt_state *>(fmt_alloc(rc, sizeof(fmt_state)));
    if (!state)
        return FMT_ERR_ALLOC;
    fmt_state_init(state);
    if (report->currency)
        snprintf(state->currency, sizeof state->currency, "%s", report->currency);
    if (report->thousands)
        state->thousands[0] = report->thousands;
    if (report->decimal)
        state->decimal[0] = report->decimal;
    state->character_mode = !bitmap;
    // Bitmap runs read their texts as UTF-8 for the toolkit's fonts; character runs read them
    // in the run's character set.
    state->single_byte = !bitmap && (!rc->ca || !rc->ca->langp || (rc->ca->langp->flags & ESV_LANG_SINGLE_BYTE));
    state->utf8_cells = state->single_byte && (!rc->ca || !rc->ca->langp || ls_charset_id(&rc->ca->langp->handle) == 1);
    if (!bitmap && report->bitmap_output && report->toolkit && report->cell_width > 0 && report->width_scale[1]) {
        state->toolkit = report->toolkit;
        state->width_scale[0] = report->width_scale[0];
        state->width_scale[1] = report->width_scale[1];
        state->cell_width = report->cell_width;
        if (report->cell_height > 0) {
            // Fonts' heights come in the units their widths do.
            state->cell_height = report->cell_height;
            state->vertical_scale[0] = report->width_scale[0];
            state->vertical_scale[1] = report->width_scale[1];
        }
    }
    state->colour_names = report->colour_names;
    state->colour_count = report->colour_count;
    state->pattern_names = report->pattern_names;
    state->pattern_count = report->pattern_count;
    auto *run = new fmt_run_data;
    state->run = run;
    run->report = *report;
    run->bitmap = bitmap;
    run->destination = destination;
    rc->formatter_state = state;
    // The run's OLE objects share the module's; a run whose holder cannot be made goes on, and
    // its objects say so when they are needed.
    if (rc->ole_calls)
        rc->ole_calls->open_run_objects(rc, state);
    // Values typed against number masks are read back with the formatter's own mask parser.
    rc->parse_number_mask = fmask_parse_number_callback;
    rc->release_number_mask = fmask_release_number_callback;
    rc->format_number_mask = fmask_format_number_callback;
    // Format triggers' SET_ATTR changes the object being formatted.
    if (qro_bridge *bridge = rc->bridge) {
        run->previous_receiver = bridge->set_attributes;
        run->previous_receiver_data = bridge->set_attributes_data;
        run->previous_character_mode = bridge->character_mode;
        bridge->set_attributes = fmt_set_attributes;
        bridge->set_attributes_data = nullptr;
        run->previous_field_receiver = bridge->set_field;
        bridge->set_field = fmt_set_field_value;
        bridge->character_mode = !(bitmap || report->bitmap_output);
    }
    uint32_t status = 0;
    auto failed = [&](uint32_t code) {
        fmt_report_error_stack(rc, 0);
        fmt_free_state(rc, run);
        delete run;
        fmt_state_free(rc, state);
        fmt_free(rc, state);
        rc->formatter_state = nullptr;
        return code;
    };
    // A character-mode run takes over the virtual-memory file of the run that was current; the
    // file then has one more user.
    if (!bitmap && previous && previous->run && previous->run->vm) {
        run->vm = previous->run->vm;
        ++run->vm->uses;
    } else {
        // Bitmap runs keep as many of the file's pages in memory as the run's buffers setting
        // holds (640 kilobytes unless given).
        const int32_t buffers = rc->options && rc->options->buffers > 0 ? rc->options->buffers : 640;
        ca_virtual_memory *vm = bitmap ? tmp_create_virtual_file(rc, 65535, tmp_pages_for_buffers(buffers))
                                       : tmp_create_virtual_file(rc, 4096 + 40, 2);
        if (!vm) {
            errfr_frame *frame = errfr_create(rc);
            errfr_set_code(rc, frame, 214);
            errfr_set_arg_text(rc, frame, 0, "2");
            errfr_raise(rc, frame);
            errfr_destroy(rc, frame);
            return failed(214);
        }
        run->vm = new vm_share{vm, 1};
    }
    if ((status = fmt_prepare_run(rc, run)))
        return failed(status);
    run->page_number = 0;
    fmt_next_section(rc, run);
    *out = state;
    return 0;
}

uint32_t fmt_format_next_page(run_context *rc, int32_t page, int32_t *out_page)
{
    *out_page = 0;
    fmt_run_data *run = run_of(rc);
    if (!run)
        return 0;
    int32_t asked = page;
    auto deliver = [&](int32_t a) {
        const int32_t complete = fmt_count_complete_pages(run);
        *out_page = a < 0 || a > complete ? complete : a;
    };
    if (run->phase >= FMT_STOPPED) {
        uint32_t code = 0;
        if (asked < 0 || asked > fmt_count_complete_pages(run)) {
            if (run->phase == FMT_STOPPED_UNFIT)
                code = note_to_1814(rc);
            else if (run->phase == FMT_STOPPED_LIMIT)
                code = push(rc, 1812);
            else if (run->phase == FMT_CANCELLED)
                code = 99;
            asked = fmt_count_complete_pages(run);
        }
        deliver(asked);
        fmt_report_error_stack(rc, 0);
        return code;
    }
    uint32_t status = 0;
    auto needed = [&]() { return asked < 0 || fmt_count_complete_pages(run) < asked; };
    if (needed()) {
        for (;;) {
            while (fmt_release_held_page(rc, run)) {
            }
            if (!needed())
                break;
            if ((status = cancel_check(rc)))
                break;
            if (rc->cancel_state == 1) {
                asked = fmt_count_complete_pages(run);
                break;
            }
            if (run->phase >= FMT_COMPLETE)
                break;
            if (run->page_count > 0 && (status = fmt_run_between_pages_trigger(rc, run)))
                break;
            const int32_t started = run->logical_pages;
            const bool check = started != 0 && (started % 5 == 0 || run->destination == DEST_SCREEN ||
                                                run->destination == DEST_PREVIEW);
            if ((status = fmt_format_page(rc, run, check)))
                break;
        }
    }
    if (status) {
        if (status == 99) {
            run->held.clear();
            run->phase = FMT_CANCELLED;
        } else {
            run->phase = status == 1814 ? FMT_STOPPED_UNFIT : status == 1812 ? FMT_STOPPED_LIMIT : FMT_STOPPED;
        }
        fmt_report_error_stack(rc, 0);
    }
    deliver(asked);
    return status;
}

uint32_t fmt_query_page_state(run_context *rc, int32_t page, int32_t *flag)
{
    fmt_run_data *run = run_of(rc);
    *flag = 0;
    if (!run)
        return 0;
    if (page < 0)
        *flag = run->phase == FMT_COMPLETE && run->held.empty();
    else
        *flag = page <= fmt_count_complete_pages(run);
    return 0;
}

uint32_t fmt_query_last_page(run_context *rc, int32_t page, int32_t *flag)
{
    fmt_run_data *run = run_of(rc);
    *flag = 1;
    if (run && run->phase == FMT_COMPLETE && run->held.empty() && fmt_count_complete_pages(run) < page)
        *flag = 0;
    return 0;
}

uint32_t fmt_finish_run(run_context *rc, int32_t free_flag)
{
    fmt_state *state = fmt_current_state(rc);
    if (!state || !state->run)
        return 0;
    fmt_run_data *run = state->run;
    // A failure after the last page still fails the run: its failure code makes run control
    // end the transaction as the failure setting says, and the run's result.
    if (uint32_t failed = fmt_run_after_report_trigger(rc, run))
        rc->result_code = static_cast<int32_t>(failed);
    if (cancel_check(rc))
        fmt_report_error_stack(rc, 0);
    if (rc->finish)
        rc->finish(rc);
    fmt_free_state(rc, run);
    if (free_flag) {
        delete run;
        state->run = nullptr;
        fmt_state_free(rc, state);
        fmt_free(rc, state);
        rc->formatter_state = nullptr;
    }
    // What the run noted under RUNDEBUG goes with the run; the list stays for the next one.
    if (rc->options && rc->options->rundebug && rc->debug_list) {
        for (int32_t i = calpnitems(rc->ca, rc->debug_list) - 1; i >= 0; --i)
            rmem_free(rc, reinterpret_cast<void *>(calpitem(rc->ca, rc->debug_list, i)));
        calpclear(rc->ca, rc->debug_list);
    }
    return 0;
}

uint16_t fmt_object_status(run_context *rc, const fmt_lobj *object)
{
    fmt_run_data *run = run_of(rc);
    if (!run)
        return 0;
    auto found = run->instances.find(object);
    return found == run->instances.end() ? 0 : found->second.status;
}

uint16_t fmt_phase(run_context *rc)
{
    fmt_run_data *run = run_of(rc);
    return run ? run->phase : static_cast<uint16_t>(FMT_STARTED);
}

int32_t fmt_page_escape(run_context *rc, int32_t page, int32_t which, const char **text, uint8_t *type)
{
    *text = nullptr;
    *type = 0;
    fmt_run_data *run = run_of(rc);
    if (!run || page < 1 || static_cast<size_t>(page) > run->escapes.size() || which < 0 || which > 1)
        return 0;
    const fmt_run_data::page_escapes &e = run->escapes[static_cast<size_t>(page) - 1];
    if (!e.type[which])
        return 0;
    *text = e.text[which].c_str();
    *type = e.type[which];
    return 1;
}

uint32_t fmt_page_outputs(run_context *rc, int32_t page, const lout_instance **margin, const lout_instance **body)
{
    fmt_run_data *run = run_of(rc);
    *margin = *body = nullptr;
    kept_page *kept = run ? run->kept_pages.find(page) : nullptr;
    if (!kept)
        return 0;
    if (uint32_t status = read_in_page(rc, run, page, *kept))
        return push(rc, status);
    *margin = kept->trees[0];
    *body = kept->trees[1];
    return 0;
}

uint32_t fmt_take_page_outputs(run_context *rc, int32_t page, lout_instance **margin, lout_instance **body)
{
    const lout_instance *trees[2] = {};
    *margin = *body = nullptr;
    if (uint32_t status = fmt_page_outputs(rc, page, &trees[0], &trees[1]))
        return status;
    kept_page *kept = run_of(rc)->kept_pages.find(page);
    if (!kept)
        return 0;
    *margin = kept->trees[0];
    *body = kept->trees[1];
    kept->trees[0] = kept->trees[1] = nullptr;
    return 0;
}

void fmt_release_pages(run_context *rc, int32_t page)
{
    fmt_run_data *run = run_of(rc);
    if (!run)
        return;
    // A held page may still take values into its recorder entries.
    page = std::min(page, fmt_count_complete_pages(run));
    while (!run->kept_pages.pages.empty() && run->kept_pages.first_number <= page) {
        free_kept_page(rc, run, run->kept_pages.pages.front());
        run->kept_pages.pop_front();
    }
}

uint32_t fmt_placed_count(run_context *rc)
{
    fmt_run_data *run = run_of(rc);
    return run ? static_cast<uint32_t>(run->placed_total) : 0;
}

const fmt_placed *fmt_placed_at(run_context *rc, uint32_t index)
{
    fmt_run_data *run = run_of(rc);
    int32_t number = 0;
    kept_page *page = run ? run->kept_pages.holding(index, &number) : nullptr;
    if (!page || index - page->first >= page->count || read_in_page(rc, run, number, *page))
        return nullptr;
    return &page->entries[index - page->first];
}

ca_virtual_memory *fmt_vm_file(run_context *rc, int32_t *uses)
{
    fmt_run_data *run = run_of(rc);
    *uses = run && run->vm ? run->vm->uses : 0;
    return run && run->vm ? run->vm->vm : nullptr;
}

fmt_trigger_attributes *fmt_current_attributes(run_context *rc)
{
    fmt_state *state = fmt_current_state(rc);
    fmt_run_data *run = state ? state->run : nullptr;
    if (!run || !state->current_object)
        return nullptr;
    instance &inst = run->instances[state->current_object];
    if (!inst.attributes)
        inst.attributes.reset(new (std::nothrow) fmt_trigger_attributes);
    return inst.attributes.get();
}

fmt_name_table fmt_run_names(run_context *rc)
{
    const fmt_state *state = fmt_current_state(rc);
    if (!state || !state->run)
        return {nullptr, 0};
    const auto &objects = state->run->objects;
    return {objects.data(), static_cast<uint16_t>(std::min<size_t>(objects.size(), UINT16_MAX))};
}
