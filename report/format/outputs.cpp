// Output instances: what each layout object produced on a page, as trees mirroring the object
// tree, created, cleared, copied and released whole; and the extents placement measures with.
//
// Ownership: a record's printer codes, link texts, segments, lines and recorder entries are its
// own and go with it; a copy duplicates them and starts without link texts. Only a snapshot
// shares, and only its chains.
#include <algorithm>
#include <cstring>

#include "ca_alloc_filled.h"
#include "format.h"
#include "format_internal.h"

struct lout_block {
    uint32_t live;  // records carved from it and not yet released
};

namespace {

// Records a room's blocks hold, the first few and each next one twice the one before, up to
// the most: a page makes a record for nearly every text it placed, and a heap block each was
// a good part of making and releasing its trees, while the margin's tree of a page is a few.
constexpr uint32_t kFirstBlockRecords = 8, kMostBlockRecords = 64;
constexpr size_t kBlockHead =
    (sizeof(lout_block) + alignof(lout_instance) - 1) / alignof(lout_instance) * alignof(lout_instance);

void free_record(run_context *rc, lout_instance *o)
{
    if (lout_block *block = o->block) {
        if (!--block->live)
            fmt_free(rc, block);
    } else {
        fmt_free(rc, o);
    }
}

// The nulls among them are passed by here, not handed one by one to the freeing call.
void free_held_texts(run_context *rc, lout_instance *o)
{
    if (o->printer_before)
        fmt_free(rc, o->printer_before);
    if (o->printer_after)
        fmt_free(rc, o->printer_after);
    o->printer_before = o->printer_after = nullptr;
    for (char *&link : o->links)
        if (link) {
            fmt_free(rc, link);
            link = nullptr;
        }
}

// Few objects have printer codes or links, and every node of a page is released at its end:
// a record with none of them is passed by at one test, taken in place.
[[gnu::always_inline]] inline void free_own_texts(run_context *rc, lout_instance *o)
{
    if (o->printer_before || o->printer_after || o->links[0] || o->links[1] || o->links[2] || o->links[3])
        free_held_texts(rc, o);
}

void release_rows(run_context *rc, lout_instance *o)
{
    for (lout_instance *&chain : o->rows) {
        for (lout_instance *row = chain; row;) {
            lout_instance *next = row->next;
            lout_release_all(rc, row->body);
            free_own_texts(rc, row);
            free_record(rc, row);
            row = next;
        }
        chain = nullptr;
    }
}

void release_children(run_context *rc, lout_instance *o, int32_t with_chains, int32_t with_next)
{
    if (with_chains) {
        lout_release_all(rc, o->first_chain);
        lout_release_all(rc, o->second_chain);
        o->first_chain = o->second_chain = nullptr;
    }
    if (with_next) {
        lout_release_all(rc, o->next);
        o->next = nullptr;
    }
}

// A segment's text and run list into a segment of its own (the run list up to and with its
// terminator).
uint32_t fontrun_copy_list(run_context *rc, const char *text, uint32_t capacity, const txt_run *runs,
                           txt_segment *out)
{
    *out = txt_segment{};
    if (text) {
        out->text = static_cast<char *>(fmt_alloc(rc, capacity));
        if (!out->text)
            return FMT_ERR_ALLOC;
        std::memcpy(out->text, text, capacity);
        out->capacity = capacity;
    }
    if (runs) {
        uint32_t n = 0;
        while (runs[n].count)
            ++n;
        out->runs = static_cast<txt_run *>(fmt_alloc(rc, (n + 1) * sizeof(txt_run)));
        if (!out->runs) {
            fmt_free(rc, out->text);
            *out = txt_segment{};
            return FMT_ERR_ALLOC;
        }
        std::memcpy(out->runs, runs, (n + 1) * sizeof(txt_run));
    }
    return 0;
}

// Copies of count segments, each with its own text and run list; none when one cannot be made.
uint32_t textseg_copy_list(run_context *rc, const txt_segment *segments, uint16_t count, txt_segment **copy)
{
    *copy = nullptr;
    if (!count)
        return 0;
    auto *made = static_cast<txt_segment *>(fmt_alloc(rc, count * sizeof(txt_segment)));
    if (!made)
        return FMT_ERR_ALLOC;
    for (uint16_t i = 0; i < count; ++i)
        if (uint32_t status =
                fontrun_copy_list(rc, segments[i].text, segments[i].capacity, segments[i].runs, &made[i])) {
            text_free_segments(rc, made, i);
            return status;
        }
    *copy = made;
    return 0;
}

// The copy's own segments (as many as the source holds) and lines, each line pointing at the
// same place in the copied text as the source's in its own. Lines address their text by offset
// from the segment's start, so the rule is the same in single-byte and multibyte character sets.
bool copy_text(run_context *rc, const lout_text &from, lout_text *to)
{
    to->segments = nullptr;
    to->segment_room = 0;
    to->lines = nullptr;
    to->line_capacity = 0;
    if (textseg_copy_list(rc, from.segments, from.segment_count, &to->segments)) {
        to->segment_count = 0;
        to->line_count = 0;
        return false;
    }
    if (from.line_count) {
        to->lines = static_cast<txt_line *>(fmt_alloc(rc, from.line_count * sizeof(txt_line)));
        if (!to->lines) {
            to->line_count = 0;
            return false;
        }
        to->line_capacity = from.line_count;
        for (uint16_t i = 0; i < from.line_count; ++i) {
            to->lines[i] = from.lines[i];
            txt_scanner &scanner = to->lines[i].scanner;
            scanner.text = scanner.text && from.lines[i].segment < to->segment_count
                               ? to->segments[from.lines[i].segment].text
                               : nullptr;
        }
    }
    return true;
}

// Copies the record's own parts over a whole copy of it: nothing the source owns stays shared.
bool copy_own_parts(run_context *rc, const lout_instance *o, lout_instance *c)
{
    bool failed = false;
    c->printer_before = fmt_strdup(rc, o->printer_before, &failed);
    c->printer_after = fmt_strdup(rc, o->printer_after, &failed);
    for (char *&link : c->links)
        link = nullptr;
    c->text.segments = nullptr;
    c->text.lines = nullptr;
    c->recorded = nullptr;
    if (!copy_text(rc, o->text, &c->text))
        failed = true;
    if (o->recorded_count == 1) {
        c->recorded_first = o->recorded[0];
        c->recorded = &c->recorded_first;
    } else if (o->recorded_count) {
        c->recorded = static_cast<uint32_t *>(fmt_alloc(rc, o->recorded_count * sizeof(uint32_t)));
        if (c->recorded)
            std::memcpy(c->recorded, o->recorded, o->recorded_count * sizeof(uint32_t));
        else {
            c->recorded_count = 0;
            failed = true;
        }
    }
    return !failed;
}

uint32_t copy_record(run_context *rc, const lout_instance *o, lout_instance **copy)
{
    *copy = static_cast<lout_instance *>(fmt_alloc(rc, sizeof(lout_instance)));
    if (!*copy)
        return FMT_ERR_ALLOC;
    **copy = *o;
    lout_instance *c = *copy;
    c->block = nullptr;
    c->first_chain = c->second_chain = c->next = c->body = nullptr;
    c->rows[0] = c->rows[1] = nullptr;
    if (!copy_own_parts(rc, o, c)) {
        lout_release_one(rc, c);
        *copy = nullptr;
        return FMT_ERR_ALLOC;
    }
    return 0;
}

} // namespace

uint32_t lout_create(run_context *rc, const fmt_lobj *object, uint16_t kind, lout_instance **out)
{
    return lout_create_in(rc, nullptr, object, kind, out);
}

uint32_t lout_create_in(run_context *rc, lout_room *room, const fmt_lobj *object, uint16_t kind,
                        lout_instance **out)
{
    *out = nullptr;
    if (!object)
        return 0;
    const uint16_t k = kind == 20 ? object->kind : kind;
    if (k == 3)
        return 0;
    lout_instance *o = nullptr;
    if (room) {
        if (room->used == room->size) {
            // Uncleared: a record is cleared as it is carved, and the room left over never is.
            const uint32_t size = room->size ? std::min(2 * room->size, kMostBlockRecords) : kFirstBlockRecords;
            auto *block =
                static_cast<lout_block *>(caxnmalloc_filled(rc->ca, kBlockHead + size * sizeof(lout_instance)));
            if (!block)
                return FMT_ERR_ALLOC;
            block->live = 0;
            room->block = block;
            room->used = 0;
            room->size = size;
        }
        o = reinterpret_cast<lout_instance *>(reinterpret_cast<char *>(room->block) + kBlockHead) + room->used++;
        std::memset(static_cast<void *>(o), 0, sizeof(lout_instance));
        o->block = room->block;
        ++room->block->live;
    } else {
        o = static_cast<lout_instance *>(fmt_alloc(rc, sizeof(lout_instance)));
        if (!o)
            return FMT_ERR_ALLOC;
    }
    o->kind = k;
    o->object = object;
    o->needs_output = o->changed = 1;
    o->text_extent.empty = 1;
    if (k == LOBJ_TEXT || k == LOBJ_FIELD)
        o->text_flags = 16;
    *out = o;
    return 0;
}

uint32_t lout_create_tree(run_context *rc, const fmt_lobj *object, lout_instance **out)
{
    if (uint32_t status = lout_create(rc, object, 20, out))
        return status;
    lout_instance *o = *out;
    if (!o || o->kind != LOBJ_FRAME)
        return 0;
    lout_instance **tail = &o->body;
    for (uint16_t i = 0; i < object->child_count; ++i) {
        if (uint32_t status = lout_create_tree(rc, object->children[i], tail))
            return status;  // what was built stays linked; the caller releases the tree
        if (*tail) {
            (*tail)->parent = o;
            tail = &(*tail)->next;
        }
    }
    return 0;
}

void lout_clear(run_context *rc, lout_instance *o, int32_t with_chains, int32_t with_next)
{
    if (!o)
        return;
    // A repeating frame's rows are emptied by the frame's own formatting.
    if (o->kind == LOBJ_FRAME || o->kind == LOBJ_REPETITION) {
        lout_release_all(rc, o->body);
        o->body = nullptr;
    }
    if (o->kind == LOBJ_TEXT)
        o->text.line_count = 0;
    if (o->kind == LOBJ_FIELD) {
        text_free_segments(rc, o->text.segments, o->text.segment_count);
        o->text.segments = nullptr;
        o->text.segment_room = 0;
        o->text.segment_count = 0;
    }
    free_own_texts(rc, o);
    release_children(rc, o, with_chains, with_next);
}

void lout_release(run_context *rc, lout_instance *o, int32_t with_chains, int32_t with_next)
{
    if (!o)
        return;
    // Most records of a page's trees are a text's, with no rows, body or chains: their empty
    // lists are passed by here, not each handed to the call that walks one.
    if (o->rows[0] || o->rows[1])
        release_rows(rc, o);
    if (o->body)
        lout_release_all(rc, o->body);
    if (o->text.segments)
        text_free_segments(rc, o->text.segments, o->text.segment_count);
    if (o->text.lines)
        lout_text_free_lines(rc, &o->text);
    if (o->recorded && o->recorded != &o->recorded_first)
        fmt_free(rc, o->recorded);
    free_own_texts(rc, o);
    if (o->first_chain || o->second_chain || (with_next && o->next))
        release_children(rc, o, with_chains, with_next);
    free_record(rc, o);
}

void lout_release_one(run_context *rc, lout_instance *o) { lout_release(rc, o, 0, 0); }

void lout_release_with_chains(run_context *rc, lout_instance *o) { lout_release(rc, o, 1, 0); }

// Along the next chain in a loop: a page's chains are long (a row of a repeating frame a
// link), and a call deeper for each link was much of the cost of giving a page up.
void lout_release_all(run_context *rc, lout_instance *o)
{
    while (o) {
        lout_instance *next = o->next;
        o->next = nullptr;
        lout_release(rc, o, 1, 0);
        o = next;
    }
}

namespace {

// Copies a chain linked by next, each record's children by the flags given, under `parent`.
uint32_t copy_chain(run_context *rc, const lout_instance *first, lout_instance *parent, lout_instance **out)
{
    *out = nullptr;
    lout_instance **tail = out;
    for (const lout_instance *o = first; o; o = o->next) {
        if (uint32_t status = lout_copy(rc, o, 1, 0, tail))
            return status;
        (*tail)->parent = parent;
        tail = &(*tail)->next;
    }
    return 0;
}

} // namespace

uint32_t lout_copy(run_context *rc, const lout_instance *o, int32_t with_chains, int32_t with_next,
                   lout_instance **copy)
{
    *copy = nullptr;
    if (!o)
        return 0;
    lout_instance *c = nullptr;
    if (uint32_t status = copy_record(rc, o, &c))
        return status;
    uint32_t status = 0;
    if (with_chains) {
        status = copy_chain(rc, o->first_chain, c->parent, &c->first_chain);
        if (!status)
            status = copy_chain(rc, o->second_chain, c->parent, &c->second_chain);
    }
    if (!status && with_next)
        status = copy_chain(rc, o->next, c->parent, &c->next);
    if (!status)
        status = copy_chain(rc, o->body, c, &c->body);
    for (int chain = 0; chain < 2 && !status; ++chain) {
        lout_instance **tail = &c->rows[chain];
        for (const lout_instance *row = o->rows[chain]; row && !status; row = row->next) {
            status = copy_record(rc, row, tail);
            if (!status) {
                (*tail)->parent = c;
                status = copy_chain(rc, row->body, *tail, &(*tail)->body);
                tail = &(*tail)->next;
            }
        }
    }
    if (status) {
        lout_release_all(rc, c);
        return status;
    }
    *copy = c;
    return 0;
}

uint32_t lout_copy_single(run_context *rc, const lout_instance *o, lout_instance **copy)
{
    *copy = nullptr;
    if (!o)
        return 0;
    if (uint32_t status = copy_record(rc, o, copy))
        return status;
    (*copy)->parent = nullptr;
    return 0;
}

uint32_t lout_snapshot(run_context *rc, const lout_instance *o, lout_instance **copy)
{
    if (uint32_t status = lout_copy(rc, o, 0, 0, copy))
        return status;
    if (*copy) {
        (*copy)->first_chain = o->first_chain;
        (*copy)->second_chain = o->second_chain;
    }
    return 0;
}

int32_t extent_inset(fmt_extent *result, const fmt_extent *source, int32_t d)
{
    return extent_resize(result, source, 2 * d, 2 * d, 1, 0);
}

int32_t extent_resize(fmt_extent *result, const fmt_extent *source, int32_t dx, int32_t dy, int32_t shrink,
                      int32_t odd_side)
{
    *result = *source;
    if (source->empty)
        return 0;
    const int32_t h = dx / 2, v = dy / 2;
    const int32_t low_x = odd_side ? dx - h : h, high_x = dx - low_x;
    const int32_t low_y = odd_side ? dy - v : v, high_y = dy - low_y;
    const int32_t sign = shrink ? 1 : -1;
    result->x0 += sign * low_x;
    result->x1 -= sign * high_x;
    result->y0 += sign * low_y;
    result->y1 -= sign * high_y;
    return result->x1 >= result->x0 && result->y1 >= result->y0;
}
