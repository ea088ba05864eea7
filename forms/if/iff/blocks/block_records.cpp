// A block's record buffer: the block's records live in its record class of the record buffer
// manager (irm.h), which keeps a bounded number of record images in memory and swaps the others
// to the record buffer file.
//
// Entry points: ifrc_buffer_attach, ifrc_buffer_trim, ifrc_buffer_image, ifrc_buffer_store, ifrc_put_value,
// ifrc_put_text, ifrc_buffer_counts, ifrc_buffer_release_all. Read beside it: irm.cpp (the
// manager), ifkzqn.h (ifrc_values, the item values of a record).
//
// Invariants:
//  1. A record of a buffer is either in memory (its values are in its ifrc_values, and it is on
//     the buffer's in-memory list, newest first) or out (its values are only in its image, in
//     the value layout below, and it is on the out list). A record never is on both lists.
//  2. Only ifrc_buffer_trim puts records out, and only at the points where the engine holds no
//     reference into another record's values: after a fetch and when a record is made. Reading
//     a record back never puts another out, so values read in one step stay where they are.
//  3. The buffer outlives its records' handles: a buffer that goes first (its block's runtime
//     or the record buffer manager) reads every record it still holds back into memory and
//     leaves it a plain record.
//
// Value layout of a column (16 bytes before the text): the display byte, the value's marks,
// whether it is present, a zero byte, its kind, three zero bytes, the text's length as a 32-bit
// little-endian word, four zero bytes, then the text and a zero byte. A value with nothing set
// is stored as no value at all.
#include <cstring>
#include <new>

#include "iffix.h"
#include "iffrf_values.h"
#include "ifkzqn.h"
#include "irm.h"

struct ifrc_buffer {
    pifgc engine = nullptr;
    ifbk_runtime *runtime = nullptr;
    irm_group *group = nullptr;
    int32_t keep = 0;                   // records kept in memory
    ifrc_values *newest = nullptr, *oldest = nullptr;
    int32_t in_memory = 0;
    ifrc_values *out = nullptr;         // the out list (order does not matter)
    int32_t out_count = 0;
    ifrc_buffer *next = nullptr;        // the engine's list of buffers
};

struct ifrc_buffer_access {
    static void link_in(ifrc_buffer *b, ifrc_values *v)
    {
        v->older_ = b->newest;
        v->newer_ = nullptr;
        if (b->newest) b->newest->newer_ = v;
        b->newest = v;
        if (!b->oldest) b->oldest = v;
        ++b->in_memory;
    }
    static void unlink_in(ifrc_buffer *b, ifrc_values *v)
    {
        (v->newer_ ? v->newer_->older_ : b->newest) = v->older_;
        (v->older_ ? v->older_->newer_ : b->oldest) = v->newer_;
        v->newer_ = v->older_ = nullptr;
        --b->in_memory;
    }
    static void link_out(ifrc_buffer *b, ifrc_values *v)
    {
        v->older_ = b->out;
        v->newer_ = nullptr;
        if (b->out) b->out->newer_ = v;
        b->out = v;
        ++b->out_count;
    }
    static void unlink_out(ifrc_buffer *b, ifrc_values *v)
    {
        if (v->newer_)
            v->newer_->older_ = v->older_;
        else
            b->out = v->older_;
        if (v->older_) v->older_->newer_ = v->newer_;
        v->newer_ = v->older_ = nullptr;
        --b->out_count;
    }

    // Reads the values of an out record from its image; the record is in memory afterwards.
    static void read_back(const ifrc_values *cv)
    {
        auto *v = const_cast<ifrc_values *>(cv);
        ifrc_buffer *b = v->buffer_;
        ifrc_values::container values(v->count_);
        unsigned char *image = b && b->group && v->handle_ ? irmrim(b->group, v->handle_) : nullptr;
        if (image) {
            const uint16_t columns = b->group->columns;
            for (uint32_t k = 0; k < v->count_ && k < columns; ++k) {
                uint32_t length = 0;
                const auto *p = static_cast<const unsigned char *>(irmpce(b->group, image, uint16_t(k), 0, &length));
                if (!p || length < 16) continue;
                iffr_value &value = values[k];
                value.attribute = p[0];
                value.iffr_flg = p[1];
                value.present = p[2] != 0;
                value.kind = p[4];
                const uint32_t n = uint32_t(p[8]) | uint32_t(p[9]) << 8 | uint32_t(p[10]) << 16 | uint32_t(p[11]) << 24;
                if (n <= length - 16) value.text.assign(reinterpret_cast<const char *>(p + 16), n);
            }
        }
        v->values_ = std::move(values);
        v->out_ = false;
        v->count_ = 0;
        if (b) {
            unlink_out(b, v);
            link_in(b, v);
        }
    }

    // Writes a record's values into its image and drops them from memory; false (and the record
    // stays in memory) when the manager cannot take them.
    static bool put_out(ifrc_buffer *b, ifrc_values *v)
    {
        irm_group *g = b->group;
        if (!g || v->values_.size() > g->columns) return false;
        if (!v->handle_ && !(v->handle_ = irmrcr(g))) return false;
        unsigned char *image = irmrim(g, v->handle_);
        if (!image) return false;
        for (size_t k = 0; k < v->values_.size(); ++k)
            if (!ifrc_put_value(g, image, uint16_t(k), v->values_[k])) return false;
        for (size_t k = v->values_.size(); k < g->columns; ++k) irmsto(g, image, uint16_t(k), nullptr, 0);
        v->count_ = uint32_t(v->values_.size());
        ifrc_values::container().swap(v->values_);
        v->out_ = true;
        unlink_in(b, v);
        link_out(b, v);
        return true;
    }

    // Leaves the buffer: an out record is read back first when it is kept.
    static void leave(ifrc_values *v, bool keep_values)
    {
        ifrc_buffer *b = v->buffer_;
        if (!b) return;
        if (v->out_ && !keep_values) {
            unlink_out(b, v);
        } else {
            if (v->out_) read_back(v);
            unlink_in(b, v);
        }
        if (v->handle_ && b->group) irmrrl(b->group, v->handle_);
        v->handle_ = nullptr;
        v->buffer_ = nullptr;
        v->out_ = false;
    }

    static void join(ifrc_buffer *b, ifrc_values *v, bool out, uint32_t count)
    {
        v->buffer_ = b;
        // An out record gets its handle when its values are first stored.
        if (out && b->group) {
            v->values_.clear();
            v->count_ = count;
            v->out_ = true;
            link_out(b, v);
        } else {
            link_in(b, v);
        }
    }

    static irm_group *image_of(ifrc_values *v, unsigned char **image)
    {
        if (!v->out_ || !v->buffer_ || !v->buffer_->group) return nullptr;
        if (!v->handle_ && !(v->handle_ = irmrcr(v->buffer_->group))) return nullptr;
        *image = irmrim(v->buffer_->group, v->handle_);
        return *image ? v->buffer_->group : nullptr;
    }

    static bool store(ifrc_values *v, const irm_value *values)
    {
        if (!v->out_ || !v->buffer_ || !v->buffer_->group) return false;
        irm_group *g = v->buffer_->group;
        if (!v->handle_ && (v->handle_ = irm_create_swapped(g, values))) return true;
        unsigned char *image = nullptr;
        if (!image_of(v, &image)) return false;
        for (uint16_t k = 0; k < g->columns; ++k)
            if (!irmsto(g, image, k, values[k].address, values[k].length) && values[k].length) return false;
        return true;
    }

    static ifrc_buffer *buffer_of(const ifrc_values *v) { return v->buffer_; }

    // From the oldest: the current record and the statement's stay.
    static void trim(ifrc_buffer *b, const ifrc_values *current, const ifrc_values *statement)
    {
        ifrc_values *v = b->oldest;
        while (v && b->in_memory > b->keep) {
            ifrc_values *next = v->newer_;  // taken before the record moves to the out list
            // A record the manager cannot take ends the round: the next ones would fail alike.
            if (v != current && v != statement && !put_out(b, v)) break;
            v = next;
        }
    }
};

void ifrc_values::bring_back() const { ifrc_buffer_access::read_back(this); }

ifrc_values::~ifrc_values() { ifrc_buffer_access::leave(this, false); }

namespace {

// Reads every record of a buffer back, gives its record class up and takes it off the engine.
void release_buffer(ifrc_buffer *b)
{
    while (b->out) ifrc_buffer_access::leave(b->out, true);
    while (b->newest) ifrc_buffer_access::leave(b->newest, true);
    if (b->group) irmgdr(b->group);
    if (b->runtime && b->runtime->record_class == b->group) b->runtime->record_class = nullptr;
    b->group = nullptr;
    if (b->engine)
        for (ifrc_buffer **at = &b->engine->record_buffers; *at; at = &(*at)->next)
            if (*at == b) {
                *at = b->next;
                break;
            }
    b->engine = nullptr;
}

// How many records the block keeps in memory: its records displayed and buffered, with the
// spare share of the blocks of its form.
int32_t records_to_keep(const ifbk *block)
{
    std::vector<int32_t> displayed, buffered;
    for (const ifbk *b = block; b; b = b->next == block ? nullptr : b->next) {
        displayed.push_back(b->window.count > 0 ? b->window.count : 1);
        buffered.push_back(b->records_buffered);
    }
    const int32_t spare = ifrm_spare_share(displayed.data(), buffered.data(), int32_t(displayed.size()));
    int32_t keep = ifrm_cache_size(displayed[0], buffered[0], spare, 0);
#ifdef QUENDAL_TEST_LIMITS
    // Test builds keep few records in memory, so that every form test reads records back.
    keep = 3;
#endif
    return keep < 1 ? 1 : keep > 0xFFFF ? 0xFFFF : keep;
}

} // namespace

void ifbk_runtime::ifrc_buffer_release::operator()(ifrc_buffer *buffer) const
{
    release_buffer(buffer);
    delete buffer;
}

bool ifrc_buffer_attach(pifgc c, ifbk *block, ifrc_record *record, bool out, uint32_t count)
{
    ifbk_runtime *rt = block ? block->runtime : nullptr;
    if (!rt || !record || ifrc_buffer_access::buffer_of(&record->values)) return false;
    if (!rt->buffer) {
        if (!c->records && !(c->records = irmini(c->common, nullptr))) return false;
        const int32_t keep = records_to_keep(block);
        irm_group *group = iffrf_record_class(c, block, keep);
        if (!group) return false;
        auto *b = new (std::nothrow) ifrc_buffer;
        if (!b) {
            irmgdr(group);
            return false;
        }
        b->engine = c;
        b->runtime = rt;
        b->group = group;
        b->keep = keep;
        b->next = c->record_buffers;
        c->record_buffers = b;
        rt->buffer.reset(b);
        rt->record_class = group;
    }
    if (count > rt->buffer->group->columns) out = false;
    ifrc_buffer_access::join(rt->buffer.get(), &record->values, out, count);
    return true;
}

void ifrc_buffer_trim(pifgc, ifbk *block)
{
    ifbk_runtime *rt = block ? block->runtime : nullptr;
    if (!rt || !rt->buffer) return;
    ifrc_buffer_access::trim(rt->buffer.get(), rt->current ? &rt->current->values : nullptr,
                             rt->statement_record ? &rt->statement_record->values : nullptr);
}

irm_group *ifrc_buffer_image(ifrc_record *record, unsigned char **image)
{
    return ifrc_buffer_access::image_of(&record->values, image);
}

bool ifrc_buffer_store(ifrc_record *record, const irm_value *values)
{
    return ifrc_buffer_access::store(&record->values, values);
}

bool ifrc_put_text(irm_group *group, unsigned char *image, uint16_t column, uint8_t marks, const char *text,
                   size_t length)
{
    if (length > 0xFFFFFFF0u) return false;
    auto *p = static_cast<unsigned char *>(irmsto(group, image, column, nullptr, uint32_t(16 + length + 1)));
    if (!p) return false;
    p[1] = marks;
    p[2] = 1;
    p[8] = uint8_t(length);
    p[9] = uint8_t(length >> 8);
    p[10] = uint8_t(length >> 16);
    p[11] = uint8_t(length >> 24);
    if (length) std::memcpy(p + 16, text, length);
    return true;
}

bool ifrc_put_value(irm_group *group, unsigned char *image, uint16_t column, const iffr_value &value)
{
    if (!value.present && value.text.empty() && !value.iffr_flg && !value.kind && !value.attribute) {
        irmsto(group, image, column, nullptr, 0);
        return true;
    }
    const size_t length = value.text.size();
    if (length > 0xFFFFFFF0u) return false;
    auto *p = static_cast<unsigned char *>(irmsto(group, image, column, nullptr, uint32_t(16 + length + 1)));
    if (!p) return false;
    p[0] = value.attribute;
    p[1] = value.iffr_flg;
    p[2] = value.present ? 1 : 0;
    p[4] = value.kind;
    p[8] = uint8_t(length);
    p[9] = uint8_t(length >> 8);
    p[10] = uint8_t(length >> 16);
    p[11] = uint8_t(length >> 24);
    if (length) std::memcpy(p + 16, value.text.data(), length);
    return true;
}

void ifrc_buffer_counts(const ifbk *block, int32_t *in_memory, int32_t *out)
{
    const ifbk_runtime *rt = block ? block->runtime : nullptr;
    const ifrc_buffer *b = rt ? rt->buffer.get() : nullptr;
    if (in_memory) *in_memory = b ? b->in_memory : 0;
    if (out) *out = b ? b->out_count : 0;
}

void ifrc_buffer_release_all(pifgc c)
{
    while (c->record_buffers) release_buffer(c->record_buffers);
}
