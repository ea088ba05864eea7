// Small services of a run around the model: the read-only transaction that a run with the
// readonly option keeps its queries in, so that every query of the report sees one state of
// the database; line segments drawn on a toolkit surface; the engine's records the model
// build makes: program-unit names, formula handles, computations' cursor records and the
// named-instance table.
#include "run_model.h"

#include <algorithm>
#include <new>

#include "db.h"
#include "k25_messages.h"

int32_t dbx_set_read_only_transaction(run_context *rc, int32_t flag)
{
    if (!rc->options || !rc->options->readonly)
        return 0;
    auto *lda = static_cast<upi_logon_area *>(rc->database);
    const int32_t started = rc->timing.on ? stat_clock_ms() : 0;
    auto timed = [&] {
        if (rc->timing.on)
            rc->timing.database_time += stat_clock_ms() - started;
    };
    int cursor = 0;
    if (!lda || upiopn(lda, &cursor, -1) != 0) {
        timed();
        return rtm_fail(rc, K25_READ_ONLY_TRANSACTION_OF_RUN_COULD);
    }
    // The commit ends what went before, so that the read-only transaction starts here.
    bool ok = upipse(lda, cursor, "commit", 6) == 0;
    if (ok && flag)
        ok = upipse(lda, cursor, "set transaction read only", -1) == 0;
    upicls(lda, cursor);
    timed();
    return ok ? 0 : rtm_fail(rc, K25_READ_ONLY_TRANSACTION_OF_RUN_COULD);
}

int32_t gfx_draw_segments(ut_context *toolkit, const ui_segment *segments, int32_t count)
{
    uigrst(toolkit, 2);
    for (int32_t i = 0; i < count; ++i)
        uiolin(toolkit, segments[i].x1, segments[i].y1, segments[i].x2, segments[i].y2);
    return uigrst(toolkit, 1);
}

std::string qrounit_get_source(run_context *, const rtm_defobj &unit) { return unit.name; }

std::unique_ptr<rtm_formula> rtformula_create(run_context *rc, const rtm_formula_descriptor &descriptor)
{
    std::unique_ptr<rtm_formula> formula(new (std::nothrow) rtm_formula{descriptor});
    // The allocation failed in the common area's allocator: the run reports the common area's
    // out-of-memory message, as its other allocations do.
    if (!formula)
        rtm_fail(rc, K25_OUT_OF_MEMORY_IN_COMMON_AREA);
    return formula;
}

void rtformula_free(run_context *, std::unique_ptr<rtm_formula> &formula) { formula.reset(); }

int32_t rtcursor_create(run_context *, const rtm_cursor_descriptor &descriptor, rtm_cursor_record &out)
{
    out = rtm_cursor_record{};
    out.descriptor = descriptor;
    return 0;
}

int32_t rtcursor_bind(run_context *, rtm_cursor_record &record, std::vector<uint8_t> &value)
{
    record.value = value.data();
    record.value_size = value.size();
    return 0;
}

int32_t kwtab_insert_instance(run_context *rc, rti_layout &table, const std::string &name, rti_instance *instance,
                              rti_instance ***slot)
{
    // A name longer than the table's 99 bytes loses its tail, never half a character.
    size_t length = std::min<size_t>(name.size(), 99);
    while (length > 0 && length < name.size() && (static_cast<unsigned char>(name[length]) & 0xC0) == 0x80)
        --length;
    const std::string key = name.substr(0, length);
    auto found = table.named.find(key);
    if (found == table.named.end()) {
        if (table.named.size() >= table.named_capacity)
            return rtm_fail(rc, K25_KEYWORD_TABLE_IS_FULL);
        found = table.named.emplace(key, nullptr).first;
    }
    found->second = instance;
    if (slot)
        *slot = &found->second;
    return 0;
}
