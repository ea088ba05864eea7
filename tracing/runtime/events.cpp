// The event calls, the library's hot path: a flag test decides whether anybody records the
// event; a wanted event gets its header (host byte order) and goes, with its item data and
// recorded values, to the buffer of every collection that records it.
#include <cstring>
#include <ctime>
#include <sys/resource.h>

#include "runtime_internal.h"

namespace vur {

void resource_snapshot(uint32_t out[7])
{
    std::memset(out, 0, 7 * sizeof(uint32_t));
    struct rusage usage;
    if (getrusage(RUSAGE_SELF, &usage) == 0) {
        out[0] = uint32_t(uint64_t(usage.ru_utime.tv_sec) * 1000000u + uint64_t(usage.ru_utime.tv_usec));
        out[1] = uint32_t(uint64_t(usage.ru_stime.tv_sec) * 1000000u + uint64_t(usage.ru_stime.tv_usec));
    }
}

namespace {

enum { START = 27, END = 28, POINT = 30 };

// Whether the collection's cf conditions pass for the cf values of this event.
bool cf_conditions_pass(const Collection *c, const int32_t *cf)
{
    int32_t pending = 0;
    for (const epccdf_regid &r : c->regids) {
        if (r.cf_num < 1 || r.cf_num > 14)
            continue;
        if (cf[r.cf_num - 1] == r.cf_val) {
            if (pending != 0 && pending != r.facnum)
                break;
            pending = 0;
        } else {
            pending = r.facnum;
        }
    }
    return pending == 0;
}

int match_entry(Collection *c, int32_t vendor, int32_t facility, const char *version, int32_t event)
{
    for (int i = 0; i < 5; ++i) {
        const uint8_t *entry = c->entry(i);
        const uint32_t number = epcrf_word(entry + CF_FACNUM);
        if (number == 0)
            return -1;
        if (number == uint32_t(facility) && epcrf_word(entry + CF_VENDOR) == uint32_t(vendor) &&
            std::strncmp(reinterpret_cast<const char *>(entry + CF_VERSION), version, 12) == 0 &&
            c->event_flags[i] && event <= 256 && c->event_flags[i]->eventflag[event] == 1)
            return i;
    }
    return -1;
}

int32_t record_event(Runtime *rt, int32_t facility, const char *version, int32_t vendor, int32_t event,
                     const void *items, int32_t length, const void *header, int32_t header_length, int32_t context,
                     const int32_t *cf_given)
{
    ContextRecord *ctx = nullptr;
    if (context != 0) {
        if (context != rt->current_context)
            return 49;
        ctx = context_record(rt, context);
        if (!ctx)
            return 47;
    }
    const int32_t *cf = cf_given ? cf_given : ctx ? ctx->cf : rt->cf;
    uint32_t snapshot[7];
    bool have_snapshot = false;
    int32_t status = 0;
    auto handle = [&](Collection *c, int index) -> bool {
        if (!c->active)
            return true;
        if (c->cf_conditions && !cf_conditions_pass(c, cf))
            return true;
        const epcfdf_itemflag flags =
            c->item_flags[index] ? c->item_flags[index]->entry[event] : epcfdf_itemflag{0, 0, 0};
        uint32_t values[7 + 14];
        int32_t count = 0;
        if (flags.resource_mask || flags.cf_mask) {
            if (!have_snapshot) {
                resource_snapshot(snapshot);
                have_snapshot = true;
            }
            for (int k = 0; k < 7; ++k)
                if (flags.resource_mask & (1 << k))
                    values[count++] = k < 6 && ctx ? snapshot[k] + (ctx->accumulated[k] - rt->resource_base[k]) : snapshot[k];
            for (int k = 0; k < 14; ++k)
                if (flags.cf_mask & (1 << k))
                    values[count++] = uint32_t(cf[k]);
        }
        status = append_record(rt, c, c->data, header, header_length, flags.fac_items ? items : nullptr,
                               flags.fac_items ? length : 0, values, count * 4);
        if (status != 0) {
            leave(rt, c, status);
            if (rt->writing == 0)
                return false;
        }
        return true;
    };
    for (Collection *c : rt->slots) {
        if (!c)
            continue;
        const int index = match_entry(c, vendor, facility, version, event);
        if (index >= 0 && !handle(c, index))
            return status;
    }
    for (Collection *c = rt->adhoc, *next; c; c = next) {
        next = c->next;
        const int index = match_entry(c, vendor, facility, version, event);
        if (index < 0)
            continue;
        // A collection that fails is left and freed; the walk goes on behind it.
        if (!handle(c, index))
            return status;
        if (rt->writing <= 1)
            break;
    }
    return status;
}

int32_t event_call(int kind, int32_t vendor, int32_t facility, int32_t event, uint32_t *handle_place,
                   int32_t context, void *buffer, int32_t length, int32_t buffer_mode, const int32_t *cf,
                   const int32_t *flags)
{
    Runtime *rt = runtime();
    if (!rt)
        return 58;
    if (disabled())
        return 6;
    if (facility == 0)
        return 14;
    if (facility < 1 || facility > 9999999)
        return 2;
    if (event == 0)
        return 37;
    if (event < 1 || event > 128)
        return 36;
    if (kind != POINT && !handle_place)
        return 38;
    if (context < 0)
        return 47;
    if (context != 0 && !context_record(rt, context))
        return 47;
    Registration *reg = find_registration(rt, vendor, facility, nullptr);
    if (!reg)
        return 23;
    if (event > reg->highest())
        return 89;
    const int32_t change = reg->flags()[0];
    if (uint32_t(change) != epcrf_word(reg->slot + PF_SEEN)) {
        epcrf_set_word(reg->slot + PF_SEEN, uint32_t(change));
        if (!(vendor == VUR_SERVER_VENDOR && facility == VUR_SERVER_FACILITY))
            if (epcstatus *st = refresh_registered(rt))
                return epcst_take(st);
    }
    const int32_t *wanted = flags ? flags : reg->flags();
    if (wanted[event] != 1)
        return buffer_mode == 1 ? 0 : 39;
    uint32_t local[9];
    const int32_t header_length = kind == POINT ? 32 : 36;
    uint32_t *header = local;
    const void *items = buffer;
    if (buffer_mode == 1 && buffer) {
        header = static_cast<uint32_t *>(buffer);
        items = static_cast<uint8_t *>(buffer) + header_length;
    }
    struct timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    uint32_t words[9] = {uint32_t(kind), uint32_t(rt->pid), uint32_t(now.tv_sec), uint32_t(now.tv_nsec / 1000000),
                         uint32_t(vendor), uint32_t(facility), uint32_t(event), uint32_t(context), 0};
    if (kind == START) {
        rt->handle_current += 1;
        if (rt->handle_current == rt->handle_limit && rt->handle_limit != 0)
            rt->handle_current = rt->handle_base;
        *handle_place = rt->handle_current;
        words[8] = rt->handle_current;
    } else if (kind == END) {
        words[8] = *handle_place;
    }
    std::memcpy(header, words, size_t(header_length));
    return record_event(rt, facility, reg->version(), vendor, event, items, length < 0 ? 0 : length, header,
                        header_length, context, cf);
}

} // namespace

} // namespace vur

using namespace vur;

extern "C" {

int32_t vur_start_event(int32_t, int32_t vendor, int32_t facility, int32_t event, uint32_t *handle, int32_t context,
                        void *buffer, int32_t length, int32_t buffer_mode, const int32_t *cf, const int32_t *flags)
{
    return event_call(START, vendor, facility, event, handle, context, buffer, length, buffer_mode, cf, flags);
}

int32_t vur_end_event(int32_t, int32_t vendor, int32_t facility, int32_t event, const uint32_t *handle, int32_t context,
                      void *buffer, int32_t length, int32_t buffer_mode, const int32_t *cf, const int32_t *flags)
{
    return event_call(END, vendor, facility, event, const_cast<uint32_t *>(handle), context, buffer, length,
                      buffer_mode, cf, flags);
}

int32_t vur_event(int32_t, int32_t vendor, int32_t facility, int32_t event, int32_t context, void *buffer,
                  int32_t length, int32_t buffer_mode, const int32_t *cf, const int32_t *flags)
{
    return event_call(POINT, vendor, facility, event, nullptr, context, buffer, length, buffer_mode, cf, flags);
}

int32_t epcev_record(int32_t facility, const char *version, int32_t vendor, int32_t event, const void *items,
                     int32_t length, const void *header, int32_t header_length, int32_t context, const int32_t *cf)
{
    Runtime *rt = runtime();
    if (!rt)
        return 58;
    return record_event(rt, facility, version, vendor, event, items, length, header, header_length, context, cf);
}

uint64_t vur_dropped_events(void)
{
    Runtime *rt = runtime();
    return rt ? rt->dropped : 0;
}
}
