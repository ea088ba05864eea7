// The column-move mode: a press on a selected column row starts dragging the selected rows as
// one rectangle, the pointer moves it, and the release hands the drop to command 33 (or to
// nothing for a drag under 200 units). A constrained drag keeps to the horizontal, the vertical
// or a diagonal, whichever is nearest (tan 22.5 degrees = 0.41421 parts the three).
#include <algorithm>
#include <cstdlib>

#include "datamodel.h"

#include "kolvane.h"
#include "kolvane_drawing.h"
#include "run_context.h"

// Returns the point itself when unconstrained, otherwise the point moved onto the nearest of the
// directions as seen from start.
dme_point dme_colmove_constrain(dme_point start, dme_point point, int32_t constrained)
{
    if (!constrained)
        return point;
    // 64 bits, because a distance of 100000 times 24142 no longer fits in 32.
    int64_t dx = point.x - start.x, dy = point.y - start.y;
    const int64_t ax = std::llabs(dx), ay = std::llabs(dy);
    // 2.4142 is 1 / 0.41421. With dx 100 and dy 300, 2414200 is below 3000000, so the drag is
    // vertical.
    if (ax * 24142 < ay * 10000) {
        dx = 0;
    } else if (ay * 24142 < ax * 10000) {
        dy = 0;
    } else {
        // The diagonal keeps dx and gives dy the same length with its own sign: dx 200 and dy -300
        // become 200 and -200.
        const bool same_sign = (dx >= 0) == (dy >= 0);
        dy = same_sign ? dx : -dx;
    }
    return {static_cast<int32_t>(start.x + dx), static_cast<int32_t>(start.y + dy)};
}

// Starts a drag if the press is on a group box with selected columns. Otherwise it returns false
// and the record stays empty, which the other steps take as no drag.
bool dme_colmove_init(dme_state *state, dme_point point, int32_t constrained, dme_colmove_record *record)
{
    *record = dme_colmove_record{};
    dme_object *box = dme_object_at(state, point);
    if (!box || box->cls != DME_GROUP)
        return false;
    auto *g = static_cast<dme_group_record *>(box->record);
    const int32_t selected = static_cast<int32_t>(std::count_if(g->selection.begin(), g->selection.end(), [](uint8_t b) { return b != 0; }));
    if (selected == 0)
        return false;
    const int32_t lh = dme_line_height(state);
    // The pressed row, counted from the top visible one; a press above the rows gives 0.
    const int32_t k = std::max(0, point.y - box->rect.y - 1555) / lh;
    record->state = 1;
    record->box = box;
    record->start = dme_colmove_constrain(point, point, constrained);
    // As tall as the number of selected rows, even if they aren't adjacent. With a line height of
    // 300, a press in row 2 and 3 selected, it starts 600 below the rows' top and is 900 high.
    record->start_rect = {box->rect.x, box->rect.y + 1555 + k * lh, box->rect.w, selected * lh};
    record->current = record->start_rect;
    return true;
}

void dme_colmove_change(dme_state *, dme_point point, int32_t constrained, dme_colmove_record *record)
{
    if (!record->box)
        return;
    const dme_point p = dme_colmove_constrain(record->start, point, constrained);
    record->state = 2;
    // Begins again from the first rectangle on each move, so the shifts don't add up.
    record->current = record->start_rect;
    record->current.x += p.x - record->start.x;
    record->current.y += p.y - record->start.y;
}

int32_t dme_colmove_track(dme_state *state, const dme_colmove_record *record)
{
    if (!record->box)
        return static_cast<int32_t>(0x5fff0001);
    // In state 1 the pointer hasn't moved yet, so there is no outline to draw or to take away.
    if (record->state == 1 || !state->view || !state->rc->store_context)
        return 0;
    // The dragged rows' outline, drawn and undrawn by inversion.
    ut_context *tk = static_cast<ut_context *>(state->rc->store_context);
    if (uivwdb(tk, state->view) != 0)
        return 0;
    const dme_view &v = state->transform;
    // The product is taken in 64 bits before the division; the result is cut to the 16 bits of a
    // screen coordinate.
    auto px = [&](int64_t u, int32_t origin) { return static_cast<int16_t>((u - origin) * v.num / v.den); };
    const ui_rect r{px(record->current.x, v.origin_x), px(record->current.y, v.origin_y),
                    static_cast<int16_t>(int64_t(record->current.w) * v.num / v.den),
                    static_cast<int16_t>(int64_t(record->current.h) * v.num / v.den)};
    uigrst(tk, 64);
    uiort(tk, &r);
    uigrst(tk, 1);
    uivwde(tk);
    return 0;
}

int32_t dme_colmove_finish(dme_state *state, dme_point point, int32_t constrained, dme_colmove_record *record,
                           dme_move_columns_command *command)
{
    *command = dme_move_columns_command{};
    if (!record->box)
        return 0;
    // Constrained from the same start as the moves, so the drop fits the outline shown.
    const dme_point p = dme_colmove_constrain(record->start, point, constrained);
    record->state = 3;
    dme_object *box = record->box;
    const dme_point start = record->start;
    *record = dme_colmove_record{};
    return dme_colmove_drop(state, box, start, p, command);
}
