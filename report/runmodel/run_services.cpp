// Small services of a run around the model: the read-only transaction that a run with the
// readonly option keeps its queries in, so that every query of the report sees one state of
// the database; line segments drawn on a toolkit surface.
#include "run_model.h"

#include "db.h"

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
        return rtm_fail(rc, 1318);
    }
    // The commit ends what went before, so that the read-only transaction starts here.
    bool ok = upipse(lda, cursor, "commit", 6) == 0;
    if (ok && flag)
        ok = upipse(lda, cursor, "set transaction read only", -1) == 0;
    upicls(lda, cursor);
    timed();
    return ok ? 0 : rtm_fail(rc, 1318);
}

int32_t gfx_draw_segments(ut_context *toolkit, const ui_segment *segments, int32_t count)
{
    uigrst(toolkit, 2);
    for (int32_t i = 0; i < count; ++i)
        uiolin(toolkit, segments[i].x1, segments[i].y1, segments[i].x2, segments[i].y2);
    return uigrst(toolkit, 1);
}
