// Saved summary state: accumulators as bytes, and the stores in the run's data cache that keep
// a group's summaries for every record the group has been on, so that a summary shown at its
// group's first record (a department total above its employees) is read ahead once and found
// again, without reading ahead, on every later pass over that record.
//
// Entry points: rgacc_pack, rgacc_load, rgacc_merge; rge_save_field, rgcask, rgcsav, rgclod,
// rggrp_save_all_summaries, rgcagt, rge_saved_load_or_store (called as a group leaves a record);
// the keyed blob stores rge_blob_init, rge_blob_put, rge_blob_get, which the deferred results
// use as well.
//
// Invariants:
//   1. A state is stored for a record only once the group's instance has drained the records
//      below it: the summary is complete for that record.
//   2. A stored state is never replaced by an incomplete one: leaving a record loads what is
//      stored and stores only what is not.
//   3. The running accumulator of a field changes only by the walk (and by leaving a record);
//      answering a question about a stored record never disturbs it.
#include <cstring>

#include "core.h"
#include "engine.h"

namespace {

using bytes = std::vector<uint8_t>;

void put32(bytes &out, uint32_t v)
{
    for (int k = 0; k < 4; ++k)
        out.push_back(static_cast<uint8_t>(v >> (8 * k)));
}

// Reads the packed words in order, refusing anything past the end.
struct reader {
    const uint8_t *p;
    size_t left;
    bool ok = true;
    uint32_t u32()
    {
        if (left < 4) {
            ok = false;
            return 0;
        }
        const uint32_t v = p[0] | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
        p += 4;
        left -= 4;
        return v;
    }
    uint32_t u(size_t n)
    {
        uint32_t v = 0;
        if (left < n) {
            ok = false;
            return 0;
        }
        for (size_t k = 0; k < n; ++k)
            v |= uint32_t(p[k]) << (8 * k);
        p += n;
        left -= n;
        return v;
    }
    // A buffer of `width` bytes of which `length` are the value.
    bytes buffer(uint32_t width, uint32_t length)
    {
        if (length > width || left < width) {
            ok = false;
            return {};
        }
        bytes v(p, p + length);
        p += width;
        left -= width;
        return v;
    }
};

bool has_work_part(int32_t op)
{
    return op == RGO_AVERAGE || op == RGO_STDDEV || op == RGO_VARIANCE || op == RGO_PERCENT || op == 45 || op == 60;
}

int32_t stored_state(run_context *rc, rge_instance *i, rge_cache_field *f, bytes *packed, uint8_t *found)
{
    uint32_t key[3];
    if (int32_t e = rgcask(rc, i, f, key))
        return e;
    return rge_blob_get(rc, i->group->report, &i->group->report->records, key, packed, found);
}

}  // namespace

// ---- Keyed blob stores --------------------------------------------------------------------

void rge_blob_init(rge_blob_store *s, uint16_t thread, uint16_t words)
{
    static const char *const names[RGE_KEY_WORDS] = {"KEY1", "KEY2", "KEY3", "KEY4", "KEY5", "KEY6", "KEY7", "KEY8"};
    s->thread = thread;
    s->words = words;
    for (uint16_t k = 0; k < words; ++k) {
        cadc_column &c = s->columns[k];
        c.type = CADC_INTEGER;
        c.name = names[k];
        c.max_length = 4;
        c.value = s->buffers[k];
        c.value_length = 4;
        c.indicator = 0;
        cadcbva &b = s->keys[k];
        b.column = &c;
        b.order = CADC_ASCENDING;
        b.zqntyp = CADC_INTEGER;
        b.level = 0;
        b.len = 4;
        s->column_list[k] = &c;
    }
    s->index = cadc_index_descriptor{CADC_RANDOM, 1, words, s->keys, 0};
}

int32_t rge_blob_put(run_context *rc, rge_report *r, rge_blob_store *s, const uint32_t *key, const bytes &data)
{
    if (uint32_t e = cadcmsblb(r->cache, s->cursor, s->thread, 0, s->words, s->keys, key, data.data(),
                               static_cast<uint32_t>(data.size()), &s->cursor))
        return rge_cache_fail(rc, e);
    s->stores++;
    return 0;
}

int32_t rge_blob_get(run_context *rc, rge_report *r, rge_blob_store *s, const uint32_t *key, bytes *data,
                     uint8_t *found)
{
    *found = 0;
    data->clear();
    if (!s->cursor)
        return 0;
    uint32_t position = CADC_NONE;
    if (uint32_t e = cadckfblb(r->cache, s->cursor, s->words, s->keys, key, &position))
        return rge_cache_fail(rc, e);
    if (position == CADC_NONE)
        return 0;
    void *blob = nullptr;
    uint32_t length = 0;
    if (uint32_t e = cadcmrfpblb(r->cache, position, &blob, &length))
        return rge_cache_fail(rc, e);
    if (blob) {
        data->assign(static_cast<uint8_t *>(blob), static_cast<uint8_t *>(blob) + length);
        rc->ca->free(rc->ca, blob);
    }
    *found = 1;
    return 0;
}

// ---- Shared helpers ---------------------------------------------------------------------------

uint16_t rge_field_index(rge_report *r, const rge_cache_field *field)
{
    for (size_t i = 0; i < r->fields.size(); ++i)
        if (r->fields[i].get() == field)
            return static_cast<uint16_t>(i);
    return UINT16_MAX;
}

rge_cache_field *rge_field_of_column(rge_report *r, const rtm_column *column)
{
    for (auto &f : r->fields)
        if (f->column == column)
            return f.get();
    return nullptr;
}

bytes rge_pack_value(const bytes &value, uint8_t null)
{
    bytes out;
    put32(out, null ? 0 : static_cast<uint32_t>(value.size()));
    if (!null)
        out.insert(out.end(), value.begin(), value.end());
    return out;
}

int32_t rdqi_read_column_value(const uint8_t *p, size_t n, bytes *value, uint8_t *null)
{
    reader in{p, n};
    const uint32_t length = in.u32();
    if (!in.ok || length > in.left)
        return -1;
    value->assign(in.p, in.p + length);
    *null = length == 0 ? 1 : 0;
    return 0;
}

int32_t rgsum_pack_fields(run_context *, rge_report *r, const std::vector<uint16_t> &fields, bytes *out)
{
    out->clear();
    for (uint16_t k : fields) {
        if (k >= r->fields.size())
            return -1;
        const rge_cache_field *f = r->fields[k].get();
        const uint32_t n = f->binding.indicator == -1 ? 0 : std::min<uint32_t>(f->binding.value_length,
                                                                              static_cast<uint32_t>(f->buffer.size()));
        // Packed in place: its length (0 for null), then its bytes.
        put32(*out, n);
        out->insert(out->end(), f->buffer.begin(), f->buffer.begin() + n);
    }
    return 0;
}

int32_t rgsum_unpack_fields(run_context *, const bytes &packed, rge_report *r, const std::vector<uint16_t> &fields)
{
    size_t at = 0;
    bytes value;
    for (uint16_t k : fields) {
        uint8_t null = 1;
        if (k >= r->fields.size() ||
            rdqi_read_column_value(packed.data() + at, packed.size() - at, &value, &null))
            return -1;
        at += 4 + value.size();
        rgcol_set_value(r->fields[k].get(), value, null);
    }
    return 0;
}

int32_t rge_missing_value(run_context *rc, rge_cache_field *field)
{
    errfr_frame *frame = errfr_create(rc);
    errfr_set_code(rc, frame, 1510);
    errfr_set_arg_text(rc, frame, 0, field->column->name.c_str());
    const uint32_t raised = errfr_raise(rc, frame);
    errfr_destroy(rc, frame);
    return raised ? static_cast<int32_t>(raised) : 1510;
}

// ---- Accumulator state as bytes -----------------------------------------------------------------

int32_t rgacc_pack(const rge_accumulator &a, bytes *out)
{
    // The first part holds what the accumulator cannot work out again from the second: the
    // extremes and ends as they are, a sum as its value; averages and spreads keep their running
    // sum and sum of squared deviations in the second part. The parts kept as they are are taken
    // in place, and everything goes straight into the caller's bytes, whose room a caller that
    // packs record after record keeps.
    const bytes *kept = nullptr;
    switch (a.op) {
    case RGO_SUM:
        kept = &a.sum;
        break;
    case RGO_MINIMUM:
        kept = &a.low;
        break;
    case RGO_MAXIMUM:
        kept = &a.high;
        break;
    case RGO_FIRST:
        kept = &a.first;
        break;
    case RGO_LAST:
        kept = &a.last;
        break;
    default:
        break;
    }
    bytes value;
    uint8_t null = a.count == 0;
    if (!kept) {
        if (int32_t e = rgacc_result(a, &value, &null))
            return e;
        kept = &value;
    }
    // The layout: total length, null flag, part count, count, then each part as its width,
    // its length and its bytes (the work part's two values padded to one width).
    const uint16_t parts = has_work_part(a.op) ? 2 : 1;
    const size_t width = parts == 2 ? std::max(a.deviations.size(), a.sum.size()) : 0;
    const size_t total = 4 + 1 + 2 + 4 + 8 + kept->size() + (parts == 2 ? 4 + 4 + width + 4 + width : 0);
    out->resize(total);
    uint8_t *w = out->data();
    auto word = [&w](size_t v) {
        for (int k = 0; k < 4; ++k)
            *w++ = static_cast<uint8_t>(v >> (8 * k));
    };
    auto part = [&w](const bytes &v, size_t room) {
        if (!v.empty())
            std::memcpy(w, v.data(), v.size());
        std::memset(w + v.size(), 0, room - v.size());
        w += room;
    };
    word(total);
    *w++ = null;
    *w++ = static_cast<uint8_t>(parts);
    *w++ = static_cast<uint8_t>(parts >> 8);
    word(static_cast<uint32_t>(a.count));
    word(kept->size());
    word(kept->size());
    part(*kept, kept->size());
    if (parts == 2) {
        word(width);
        word(a.deviations.size());
        part(a.deviations, width);
        word(a.sum.size());
        part(a.sum, width);
    }
    return 0;
}

int32_t rgacc_load(rge_accumulator &a, const uint8_t *p, uint32_t n, uint8_t *null)
{
    rgacc_reset(a);
    *null = 1;
    if (!p || n == 0)
        return 0;
    reader in{p, n};
    const uint32_t total = in.u32();
    const uint8_t packed_null = static_cast<uint8_t>(in.u(1));
    const uint32_t parts = in.u(2);
    const auto count = static_cast<int32_t>(in.u32());
    const uint32_t width = in.u32();
    const uint32_t length = in.u32();
    const bytes value = in.buffer(width, length);
    bytes work1, work2;
    if (in.ok && parts == 2) {
        const uint32_t work_width = in.u32();
        const uint32_t length1 = in.u32();
        work1 = in.buffer(work_width, length1);
        const uint32_t length2 = in.u32();
        work2 = in.buffer(work_width, length2);
    }
    if (!in.ok || total != n || (parts != 1 && parts != 2) || count < 0) {
        rgacc_reset(a);
        return -1;
    }
    a.count = count;
    switch (a.op) {
    case RGO_SUM:
        a.sum = value;
        break;
    case RGO_MINIMUM:
        a.low = value;
        break;
    case RGO_MAXIMUM:
        a.high = value;
        break;
    case RGO_COPY:
    case RGO_FORMULA:
    case RGO_FIRST:
        a.first = value;
        break;
    case RGO_LAST:
        a.last = value;
        break;
    default:
        a.deviations = work1;
        a.sum = work2;
        // The running mean of a spread is its sum over its count.
        if ((a.op == RGO_VARIANCE || a.op == RGO_STDDEV) && count > 0 && !a.sum.empty())
            if (int32_t e = rge_number_apply(core_number_divide, a.sum, rge_number_from_int(count), &a.mean)) {
                rgacc_reset(a);
                return e;
            }
        break;
    }
    *null = packed_null;
    return 0;
}

int32_t rgacc_merge(run_context *rc, rge_accumulator &a, const uint8_t *p, uint32_t n)
{
    rge_accumulator b;
    b.op = a.op;
    b.datatype = a.datatype;
    uint8_t null = 1;
    if (int32_t e = rgacc_load(b, p, n, &null))
        return e;
    if (b.count == 0)
        return 0;
    if (a.count == 0) {
        a = b;
        return 0;
    }
    switch (a.op) {
    case RGO_MINIMUM:
    case RGO_MAXIMUM:
    case RGO_FIRST:
    case RGO_LAST: {
        // The other state's kept value is one more value for this one, taken as the walk takes it.
        const bytes &v = a.op == RGO_MINIMUM ? b.low : a.op == RGO_MAXIMUM ? b.high : a.op == RGO_FIRST ? b.first : b.last;
        if (int32_t e = rgacc_update(rc, a, a.datatype, v.data(), static_cast<uint32_t>(v.size()), false))
            return e;
        a.count += b.count - 1;
        return 0;
    }
    case RGO_VARIANCE:
    case RGO_STDDEV: {
        // Two spreads combine with the squared distance of their means weighted by
        // na * nb / (na + nb).
        const int32_t total = a.count + b.count;
        bytes delta, square, weight, scaled, sum, mean, deviations;
        int32_t e = rge_number_apply(core_number_subtract, b.mean, a.mean, &delta);
        if (!e)
            e = rge_number_apply(core_number_multiply, delta, delta, &square);
        if (!e)
            e = rge_number_apply(core_number_multiply, rge_number_from_int(a.count), rge_number_from_int(b.count), &weight);
        if (!e)
            e = rge_number_apply(core_number_multiply, square, weight, &scaled);
        if (!e)
            e = rge_number_apply(core_number_divide, scaled, rge_number_from_int(total), &scaled);
        if (!e)
            e = rge_number_apply(core_number_add, a.deviations, b.deviations, &deviations);
        if (!e)
            e = rge_number_apply(core_number_add, deviations, scaled, &deviations);
        if (!e)
            e = rge_number_apply(core_number_add, a.sum, b.sum, &sum);
        if (!e)
            e = rge_number_apply(core_number_divide, sum, rge_number_from_int(total), &mean);
        if (e)
            return e;
        a.deviations = deviations;
        a.sum = sum;
        a.mean = mean;
        a.count = total;
        return 0;
    }
    default:
        if (!b.sum.empty()) {
            if (a.sum.empty())
                a.sum = b.sum;
            else if (int32_t e = rge_number_apply(core_number_add, a.sum, b.sum, &a.sum))
                return e;
        }
        a.count += b.count;
        return 0;
    }
}

// ---- Per-record store ----------------------------------------------------------------------------

int32_t rge_save_field(rge_report *r, rge_cache_field *f, uint8_t kind, uint8_t value_array)
{
    if (!f || !f->owner || !rge_is_summary(f->column) || f->op == RGO_PERCENT || rge_is_cross_summary(f) ||
        (kind != 1 && kind != 3) || (value_array && kind != 3))
        return -1;
    if (value_array && !f->value_array) {
        ruva_request request{};
        f->value_array = ruvacreate(r->rc, &request);
        if (!f->value_array)
            return static_cast<int32_t>(CAXNM_ERR_ALLOC);
    }
    if (!f->storage_kind) {
        r->saved_fields++;
        if (!f->owner->saved)
            f->owner->saved = new std::vector<uint16_t>;
        f->owner->saved->push_back(rge_field_index(r, f));
    }
    f->storage_kind = kind;
    // The owner learns which of its saved summaries are complete as soon as a record is reached.
    ru_message m{};
    return ru_send(r->rc, f->owner, &m, 1013);
}

int32_t rgcask(run_context *rc, rge_instance *i, rge_cache_field *f, uint32_t key[3])
{
    if (f->storage_kind != 1 && f->storage_kind != 3)
        return rge_routine_fail(rc, i ? i->group : nullptr, "rgcask", 1);
    key[0] = static_cast<uint32_t>(i->group->id);
    key[1] = static_cast<uint32_t>(i->total_records);
    key[2] = rge_field_index(i->group->report, f);
    return 0;
}

int32_t rgcsav(run_context *rc, rge_instance *i, rge_cache_field *f, uint8_t *saved)
{
    *saved = 0;
    rge_report *r = i->group->report;
    bytes &packed = r->packing;
    // A formula's value is its column's: the stores keep its accumulator, which takes it first.
    if (f->op == RGO_FORMULA || f->op == RGO_COPY)
        if (int32_t e = rgcol_capture_value(rc, f))
            return e;
    if (f->storage_kind == 1) {
        if (int32_t e = rgacc_pack(f->acc, &packed))
            return e;
    } else if (f->storage_kind == 3) {
        bytes value;
        uint8_t null = 1;
        if (int32_t e = rgacc_result(f->acc, &value, &null))
            return e;
        packed = rge_pack_value(value, null);
    } else {
        return rge_routine_fail(rc, i ? i->group : nullptr, "rgcsav", 1);
    }
    if (f->value_array) {
        // The value array holds, per record, where its packed value lies in the data file.
        uint8_t present = 0;
        uint32_t size = 0, position = CADC_NONE;
        ruvaget(f->value_array, static_cast<uint32_t>(i->total_records - 1), &present, &size, &position);
        if (uint32_t e = cadcmsfpblb(r->cache, packed.data(), static_cast<uint32_t>(packed.size()), &position))
            return rge_cache_fail(rc, e);
        if (int32_t e = ruvaset(f->value_array, static_cast<uint32_t>(i->total_records - 1), 4, &position))
            return e;
    } else {
        uint32_t key[3];
        if (int32_t e = rgcask(rc, i, f, key))
            return e;
        if (int32_t e = rge_blob_put(rc, r, &r->records, key, packed))
            return e;
    }
    f->stored_up_to = std::max(f->stored_up_to, i->total_records);
    *saved = 1;
    return 0;
}

int32_t rgclod(run_context *rc, rge_instance *i, rge_cache_field *f, uint8_t *loaded, bytes *value, uint8_t *null)
{
    *loaded = 0;
    rge_report *r = i->group->report;
    bytes packed;
    uint8_t found = 0;
    if (f->storage_kind == 1) {
        if (int32_t e = stored_state(rc, i, f, &packed, &found))
            return e;
        uint8_t packed_null = 1;
        if (rgacc_load(f->acc, packed.data(), static_cast<uint32_t>(packed.size()), &packed_null))
            return rge_missing_value(rc, f);
        *loaded = found;
        return 0;
    }
    if (f->storage_kind != 3)
        return rge_routine_fail(rc, i ? i->group : nullptr, "rgclod", 1);
    if (i->total_records < 1 || i->total_records > f->stored_up_to)
        return 0;
    if (f->value_array) {
        uint8_t present = 0;
        uint32_t size = 0, position = CADC_NONE;
        ruvaget(f->value_array, static_cast<uint32_t>(i->total_records - 1), &present, &size, &position);
        if (!present || position == CADC_NONE)
            return rge_missing_value(rc, f);
        void *blob = nullptr;
        uint32_t length = 0;
        if (uint32_t e = cadcmrfpblb(r->cache, position, &blob, &length))
            return rge_cache_fail(rc, e);
        if (blob) {
            packed.assign(static_cast<uint8_t *>(blob), static_cast<uint8_t *>(blob) + length);
            rc->ca->free(rc->ca, blob);
        }
        found = 1;
    } else if (int32_t e = stored_state(rc, i, f, &packed, &found)) {
        return e;
    }
    if (!found)
        return rge_missing_value(rc, f);
    bytes v;
    uint8_t n = 1;
    if (rdqi_read_column_value(packed.data(), packed.size(), &v, &n))
        return rge_missing_value(rc, f);
    if (value)
        *value = std::move(v);
    if (null)
        *null = n;
    *loaded = 1;
    return 0;
}

int32_t rggrp_save_all_summaries(run_context *rc, rge_instance *i)
{
    if (i->group->saved)
        for (uint16_t k : *i->group->saved) {
            uint8_t saved = 0;
            if (int32_t e = rgcsav(rc, i, i->group->report->fields[k].get(), &saved))
                return e;
        }
    return 0;
}

int32_t rge_stored_value(run_context *rc, rge_instance *i, rge_cache_field *f, bytes *value, uint8_t *null,
                         uint8_t *found)
{
    *found = 0;
    *null = 1;
    value->clear();
    if (i->record_number < 1)
        return 0;
    if (f->storage_kind == 3) {
        if (i->total_records > f->stored_up_to)
            return 0;
        return rgclod(rc, i, f, found, value, null);
    }
    if (f->storage_kind != 1)
        return rge_routine_fail(rc, i->group, "rgclod", 1);
    bytes packed;
    if (int32_t e = stored_state(rc, i, f, &packed, found))
        return e;
    if (!*found)
        return 0;
    rge_accumulator stored = rgacc_create(f->acc.op, f->acc.datatype);
    uint8_t packed_null = 1;
    if (rgacc_load(stored, packed.data(), static_cast<uint32_t>(packed.size()), &packed_null))
        return rge_missing_value(rc, f);
    return rgacc_result(stored, value, null);
}

// The instance leaves its record: its children are drained so that the summaries of its
// group are complete, then each is loaded where a state was stored for the record before
// (by a read-ahead, or an earlier pass) and stored where none was.
int32_t rge_saved_load_or_store(run_context *rc, rge_instance *i)
{
    const std::vector<uint16_t> *saved = i->group->saved;
    if (!saved || i->record_number < 1 || i->state != 1)
        return 0;
    if (int32_t e = rgendg(rc, i, 1))
        return e;
    for (uint16_t k : *saved) {
        rge_cache_field *f = i->group->report->fields[k].get();
        uint8_t stored = 0;
        if (f->storage_kind == 1) {
            bytes packed;
            if (int32_t e = stored_state(rc, i, f, &packed, &stored))
                return e;
        } else {
            stored = i->total_records <= f->stored_up_to;
        }
        uint8_t done = 0;
        if (stored) {
            if (f->storage_kind == 1)
                if (int32_t e = rgclod(rc, i, f, &done))
                    return e;
        } else if (int32_t e = rgcsav(rc, i, f, &done)) {
            return e;
        }
    }
    return 0;
}

int32_t rgcagt(run_context *rc, rge_instance *instance, rge_cache_field *f, bytes *value, uint8_t *null)
{
    rge_instance *i = nullptr;
    if (int32_t e = rgcol_resolve_group(rc, instance ? instance->group->report : nullptr, f, instance, 0, &i))
        return e;
    if (!i || i->record_number < 1 || i->state != 1)
        return rgacc_result(f->acc, value, null);
    if (f->storage_kind == 1) {
        // A stored state answers for its record; the running accumulator stays as the walk left it.
        uint8_t found = 0;
        if (int32_t e = rge_stored_value(rc, i, f, value, null, &found))
            return e;
        return found ? 0 : rgacc_result(f->acc, value, null);
    }
    uint8_t loaded = 0;
    if (int32_t e = rgclod(rc, i, f, &loaded, value, null))
        return e;
    if (loaded)
        return 0;
    // Asked again by a unit its own read-ahead runs: the running value, not a read-ahead more.
    if (f->in_evaluation)
        return rgacc_result(f->acc, value, null);
    // Not stored yet: read the record to its end from a snapshot, store, and come back.
    rge_state_snapshot *saved = nullptr;
    if (int32_t e = rggrp_save_column_state(rc, i, 1, &saved))
        return e;
    f->in_evaluation++;
    int32_t e = rgendg(rc, i, 1);
    f->in_evaluation--;
    if (!e)
        e = rggrp_save_all_summaries(rc, i);
    const int32_t restored = rggrp_restore_column_state(rc, i, 1, saved);
    rggrp_free_column_state(rc, i, 1, saved);
    if (e || (e = restored))
        return e;
    if ((e = rgclod(rc, i, f, &loaded, value, null)))
        return e;
    return loaded ? 0 : rge_missing_value(rc, f);
}
