// Inside a group box: the hit test of its column rows and scroll bar, the column selection, the
// scroll bar's auto-repeat (350 ms for the first step, 100 ms for each after), and the data-link
// tool that joins a group (or one of its columns) to a group of another query.
#include <algorithm>
#include <new>
#include <string>
#include <vector>

#include "datamodel.h"
#include "dmd_dialogs.h"

#include "definition.h"
#include "kolvane.h"
#include "kolvane_misc.h"
#include "run_context.h"
#include "ymbsh.h"

namespace {

// Typed access to a locked definition; pair it with defmem_unlock on the same handle.
template <typename T> T *lock(run_context *rc, defhandle *h) { return static_cast<T *>(defmem_lock(rc, h)); }

// Gives 0 when no error is pending. A pending error without a code gives 1, so it still counts as
// a failure.
int32_t pending_code(run_context *rc)
{
    return (rc->pending_flags & ERR_PENDING_SET) ? static_cast<int32_t>(rc->pending_code ? rc->pending_code : 1) : 0;
}

dme_group_record *group_of(dme_object *o) { return static_cast<dme_group_record *>(o->record); }

// The result may be null, so callers test it before they use a timer.
ut_context *toolkit(dme_state *state) { return static_cast<ut_context *>(state->rc->store_context); }

// The saved arguments of a hit test that the auto-repeat runs again.
struct dme_scroll_request {
    // The request and its timer end together, either in dme_scroll_repeat when the timer fires or
    // in dme_stop_autoscroll.
    ui_timer *timer = nullptr;
    dme_state *state = nullptr;
    dme_object *group = nullptr;
    dme_point point{};
    int32_t kind = 0, extra = 0;
};

// Arranges one more run of the hit test. A timer serves for one step; the repeated hit test calls
// here again for as long as it can scroll.
void start_repeat(dme_state *state, dme_object *group, dme_point point, int32_t kind, int32_t extra)
{
    // Read before autoscroll is set below: a null value means this is the first step and gives the
    // longer delay.
    const int32_t delay = state->autoscroll ? 100 : 350;
    state->autoscroll = group;
    state->scroll_delay = delay;
    ut_context *tk = toolkit(state);
    if (!tk || !state->view)
        return;
    auto *request = new (std::nothrow) dme_scroll_request{nullptr, state, group, point, kind, extra};
    if (!request)
        return;
    ui_timer_attrs attrs{};
    attrs.mask = 0x1;
    attrs.callback = dme_scroll_repeat;
    attrs.user_data = request;
    request->timer = uitmc(tk, &attrs);
    // If the timer can't be made or started, it and the request are freed and scrolling just
    // doesn't repeat.
    if (!request->timer || uitmsc(tk, request->timer, static_cast<uint32_t>(delay)) != 0) {
        if (request->timer)
            uitmd(tk, request->timer);
        delete request;
        return;
    }
    // Stored when the timer is running, so that dme_stop_autoscroll can find and cancel it.
    state->scroll_request = request;
}

void repaint_rows(dme_state *state, dme_object *group)
{
    const dme_rect &r = group->rect;
    const int32_t lh = dme_line_height(state);
    dme_group_record *g = group_of(group);
    // The rows without the margins of 327 on both sides (654) and without the scroll bar, which is
    // one line height wide.
    dme_repaint_rect(state, {r.x + 327, r.y + 1555, r.w - lh - 654, lh * g->visible_rows});
    // The scroll bar between its two arrows, hence one line lower and two lines shorter.
    dme_repaint_rect(state, {r.x + r.w - lh - 327, r.y + lh + 1555, lh, lh * g->visible_rows - 2 * lh});
}

}  // namespace

// Runs when the delay is over: it repeats the saved hit test and frees the request. Events other
// than the timer's are left unhandled and the request stays.
int dme_scroll_repeat(ut_context *tk, ui_event *event, void *data)
{
    auto *request = static_cast<dme_scroll_request *>(data);
    if (event->word[0] != UIEV_TIMER)
        return 0;
    dme_state *state = request->state;
    uitmd(tk, request->timer);
    // Must be cleared before the hit test. That call may store a new request here, or call
    // dme_stop_autoscroll, which would delete the request still in use.
    if (state->scroll_request == request)
        state->scroll_request = nullptr;
    // Skips the step if scrolling was stopped or has passed to another group in the meantime.
    if (state->autoscroll == request->group)
        dme_group_hit_column(state, request->group, request->point, request->kind, request->extra);
    delete request;
    return 1;
}

// Ends the repeat and cancels a waiting timer. With autoscroll null again, the next press starts
// with the long delay.
void dme_stop_autoscroll(dme_state *state)
{
    state->autoscroll = nullptr;
    state->scroll_delay = 0;
    if (auto *request = static_cast<dme_scroll_request *>(state->scroll_request)) {
        // The timer goes before the request, because its callback data points to the request.
        if (ut_context *tk = toolkit(state))
            uitmd(tk, request->timer);
        delete request;
        state->scroll_request = nullptr;
    }
}

// Returns the column index under the point, counted over all columns and not just the visible
// ones, -2 for the scroll bar and -1 for neither. It also acts: kind 1 scrolls, and a miss clears
// the current column selection. With kind 0 the scroll bar's strip counts as part of the rows.
int32_t dme_group_hit_column(dme_state *state, dme_object *group, dme_point p, int32_t kind, int32_t extra)
{
    dme_group_record *g = group_of(group);
    const dme_rect &r = group->rect;
    const int32_t lh = dme_line_height(state);
    // Width taken by the scroll bar, which is there just when some columns don't fit.
    const int32_t s = g->visible_rows < g->column_count ? lh : 0;
    const bool in_rows = p.y >= r.y + 1555 && p.y <= r.y + 1555 + lh * std::min(g->visible_rows, g->column_count) &&
                         p.x >= r.x + 327 && p.x <= r.x + r.w - 327;
    if (in_rows && p.x > r.x + r.w - s - 327 && kind != 0) {
        if (kind == 1) {
            const int32_t before = g->first_visible;
            bool repeat = false;
            if (p.y < r.y + 1555 + lh) {
                // The upper arrow moves by one row and repeats until the first column is in view.
                if (g->first_visible > 0)
                    --g->first_visible, repeat = true;
            } else if (p.y > r.y + 327 + lh * g->visible_rows) {
                // The lower arrow. With 10 columns and 4 visible rows, a first row of 5 goes to 6;
                // at 6 the sum is 10, so nothing moves and the repeat ends.
                if (g->first_visible + g->visible_rows < g->column_count)
                    ++g->first_visible, repeat = true;
            } else if (p.y < g->thumb_top) {
                // Between an arrow and the thumb a press moves by a page, held within the valid
                // range, and doesn't repeat.
                g->first_visible = std::max(0, g->first_visible - g->visible_rows);
            } else if (p.y > g->thumb_bottom) {
                g->first_visible = std::max(0, std::min(g->first_visible + g->visible_rows, g->column_count - g->visible_rows));
            }
            // A step that couldn't scroll any further, or that was a page jump, ends a repeat
            // running for this group.
            if (repeat)
                start_repeat(state, group, p, kind, extra);
            else if (state->autoscroll == group)
                dme_stop_autoscroll(state);
            if (g->first_visible != before)
                repaint_rows(state, group);
        }
        return -2;
    }
    if (in_rows) {
        const int32_t row = (p.y - r.y - 1555) / lh;
        // The lower edge counts as inside, so the index can be one past the last row.
        // dme_select_column_row and the link tool's column_id check the range themselves.
        return std::min(row, g->visible_rows) + g->first_visible;
    }
    if (state->selection_group)
        dme_clear_column_selection(state, state->selection_group);
    return -1;
}

// Selects a row given relative to the first visible one. With toggle it flips that row in the
// group's present selection; otherwise the row becomes the sole selection. Object marks are
// cleared even if the row turns out to be out of range.
void dme_select_column_row(dme_state *state, dme_object *group, int32_t row, int32_t toggle)
{
    dme_group_record *g = group_of(group);
    dme_clear_selection_marks(state);
    const int32_t index = row + g->first_visible;
    if (index < 0 || index >= g->column_count)
        return;
    if (state->selection_group == group && toggle && static_cast<size_t>(index) < g->selection.size()) {
        g->selection[index] = g->selection[index] ? 0 : 1;
    } else {
        // Comes before the new selection is set, because it empties the old vector, removes the
        // mark and resets selection_group, even when it is the same group.
        if (state->selection_group)
            dme_clear_column_selection(state, state->selection_group);
        g->selection.assign(static_cast<size_t>(g->column_count), 0);
        g->selection[index] = 1;
    }
    dme_mark(group, true);
    state->selection_group = group;
    const int32_t lh = dme_line_height(state);
    const int32_t s = g->visible_rows < g->column_count ? lh : 0;
    dme_repaint_rect(state, {group->rect.x + 327, group->rect.y + 1555 + lh * row, group->rect.w - s - 654, lh});
}

void dme_clear_column_selection(dme_state *state, dme_object *group)
{
    dme_group_record *g = group_of(group);
    if (state->selection_group == group)
        state->selection_group = nullptr;
    dme_mark(group, false);
    // Without a selection no row is highlighted, so the repaint is spared.
    if (!g->selection.empty()) {
        repaint_rows(state, group);
        g->selection.clear();
    }
}

// Removes the marks of the objects but leaves column selections as they are; those are cleared by
// dme_clear_column_selection.
void dme_clear_selection_marks(dme_state *state)
{
    for (auto &o : state->objects)
        if (dme_marked(o.get())) {
            dme_mark(o.get(), false);
            dme_repaint_rect(state, o->bounds);
        }
}

// Creates a link between two groups, given by id. A column id of 0 stands for no column, as when
// whole groups are joined. On failure it returns null, with an error pending.
defhandle *dme_new_link_definition(run_context *rc, defhandle *module, uint32_t parent_group, uint32_t p_column,
                                   uint32_t child_group, uint32_t c_column)
{
    defhandle *link = nullptr;
    defobj_create(rc, module, DEFK_LINK, &link);
    if (!link) {
        if (!pending_code(rc))
            err_set_pending(rc, ERR_KIND_COMMON, 0);
        return nullptr;
    }
    ca_list *names = defobj_get_child_list(rc, module, 1);
    defhandle *normal = names ? defobj_rename_in_list(rc, names, defmem_strdup(rc, "L_1")) : nullptr;
    defhandle *entry = normal ? deflist_new_entry(rc, nullptr, normal) : nullptr;
    if (entry) {
        deflist_insert_sorted(rc, names, entry);
        defobj_move_attachment(rc, entry, link);
    }
    auto *h = lock<defobj_header>(rc, link);
    // Both ends, the clause and the operator are stored under a single lock, so the link is
    // complete before it is handed on.
    for (const auto &[column, value] : std::vector<std::pair<const char *, uint32_t>>{
             {"P_COLUMN", p_column}, {"PARENT_ID", parent_group}, {"CLAUSE", 1}, {"OPERATOR", 2},
             {"C_COLUMN", c_column}, {"CHILD_ID", child_group}})
        defobj_stored_int_set(rc, h, column, value);
    defmem_unlock(rc, link);
    return link;
}

namespace {

// A link is made to be given its clause: the dialog of the command's first link opens.
void open_new_link_dialog(dme_state *state, dme_pending_command *command)
{
    // Called after the links are made, so a command that creates several opens one dialog. It
    // opens nothing if the command holds no link or dme_define_after_create says no.
    if (command && !command->links.empty() && command->links.front().link && dme_define_after_create(state))
        dmd_open_object_dialog(state, command->links.front().link, nullptr);
}

}  // namespace

// Creates one link in the diagram and adds its record to the running command 19. Without such a
// command the link is still made but not recorded. The step's own status takes precedence over a
// pending error.
int32_t dme_run_create_link_command(run_context *rc, dme_state *state, defhandle *link)
{
    // The tool's release began command 19; each link it makes is one more of its records.
    dme_pending_command *pending = state->pending && state->pending->code == 19 ? state->pending : nullptr;
    dme_link_command command;
    const int32_t status = dme_link_command_do(state, link, &command);
    if (pending && command.link)
        pending->links.push_back(command);
    return status ? status : pending_code(rc);
}

// The press notes where the drag starts and the release decides what to make: links from foreign
// keys between two queries, or one link between two groups. Returns 0 also when the drag leads to
// nothing.
int32_t dme_link_tool_event(dme_state *state, int32_t event, dme_point p)
{
    run_context *rc = state->rc;
    dme_link_drag_state &drag = state->link_drag;
    if (event == UIEV_BUTTON_DOWN) {
        // A press on empty space, or on a scroll bar below, leaves the drag inactive, and the
        // release is then ignored.
        drag = dme_link_drag_state{};
        dme_object *hit = dme_object_at(state, p);
        if (hit && hit->cls == DME_GROUP) {
            const int32_t h = dme_group_hit_column(state, hit, p, 1, 0);
            if (h == -2)
                return 0;
            // The hit test counts all columns but the selection wants a visible row: index 5 with
            // a first visible row of 3 is row 2.
            if (h >= 0)
                dme_select_column_row(state, hit, h - group_of(hit)->first_visible, 0);
            // A press outside the rows still starts a drag, with column -1 for the group as a
            // whole.
            drag = {1, 1, hit, nullptr, h, -1, nullptr, true};
        } else if (hit && hit->cls == DME_QUERY) {
            drag = {0, 0, nullptr, nullptr, -1, -1, hit, true};
        }
        return 0;
    }
    if (event != UIEV_BUTTON_UP || !drag.active)
        return 0;
    // Copied and reset first, so that none of the returns below leaves a drag behind.
    const dme_link_drag_state started = drag;
    drag = dme_link_drag_state{};
    dme_object *hit = dme_object_at(state, p);
    if (hit && hit->cls == DME_QUERY && started.start_kind == 0 && started.source_query && hit != started.source_query) {
        // From one query to another: the links the database's foreign keys imply.
        defhandle *parent = static_cast<dme_query_record *>(started.source_query->record)->definition;
        defhandle *child = static_cast<dme_query_record *>(hit->record)->definition;
        std::vector<defhandle *> links;
        if (int32_t status = dme_links_from_foreign_keys(rc, parent, child, &links))
            return status;
        if (links.empty()) {
            auto name = [&](defhandle *h) {
                // The text is copied into a string before the unlock, as it belongs to the locked
                // definition.
                const std::string n = defmem_text(rc, lock<defobj_header>(rc, h)->name);
                defmem_unlock(rc, h);
                return n;
            };
            err_set_message_arg(rc, 0, name(child).c_str(), 1);
            err_set_message_arg(rc, 1, name(parent).c_str(), 1);
            err_set_pending(rc, ERR_KIND_REPORT, 556);
            return pending_code(rc);
        }
        // Begun before the loop, because dme_run_create_link_command adds its records to the
        // pending command 19.
        dme_pending_command *command = dme_begin_command(state, 19);
        for (defhandle *link : links) {
            if (rc->ui_shell && rc->ui_shell->listeners)
                shell_listeners_fire(rc, rc->ui_shell->listeners, 8, link);
            // Stops at the first failure; the links made before it stay in the command.
            if (int32_t status = dme_run_create_link_command(rc, state, link))
                return status;
        }
        open_new_link_dialog(state, command);
        return 0;
    }
    // A drag from a query to a group, or the other way round, makes no link.
    if (!hit || hit->cls != DME_GROUP || started.start_kind != 1 || !started.allowed)
        return 0;
    const int32_t t = dme_group_hit_column(state, hit, p, 1, 0);
    // A release on the scroll bar makes no link, while -1 joins the group itself.
    if (t < -1)
        return 0;
    defhandle *source = group_of(started.source)->definition, *target = group_of(hit)->definition;
    const uint32_t source_query = lock<defobj_group>(rc, source)->query_id;
    defmem_unlock(rc, source);
    const uint32_t target_query = lock<defobj_group>(rc, target)->query_id;
    defmem_unlock(rc, target);
    // A link has to lead to another query, and not into a cross-product group.
    if (source_query == target_query || group_of(hit)->cross_product)
        return 0;
    if (state->selection_group)
        dme_clear_column_selection(state, state->selection_group);
    int32_t source_column = started.source_column, target_column = t;
    // Columns are joined just when both ends are on a row. From column 2 to a point outside the
    // rows, both become -1, both ids become 0, and the groups themselves are joined.
    if (source_column == -1 || target_column == -1)
        source_column = target_column = -1;
    auto column_id = [&](defhandle *group, int32_t index) -> uint32_t {
        ca_list *columns = lock<defobj_group>(rc, group)->columns;
        defmem_unlock(rc, group);
        if (index < 0 || !columns || index >= calpnitems(rc->ca, columns))
            return 0;
        return dme_item_id(rc, reinterpret_cast<defhandle *>(calpitem(rc->ca, columns, index)));
    };
    const uint32_t product = dme_stored(rc, source, "PRODUCT_ID");
    // If the source group has a nonzero PRODUCT_ID, that group is the link's parent, while the
    // column is still looked up in the source group.
    defhandle *link = dme_new_link_definition(rc, state->module, product ? product : dme_item_id(rc, source),
                                              column_id(source, source_column), dme_item_id(rc, target),
                                              column_id(target, target_column));
    if (!link)
        return pending_code(rc);
    if (rc->ui_shell && rc->ui_shell->listeners)
        shell_listeners_fire(rc, rc->ui_shell->listeners, 8, link);
    dme_pending_command *command = dme_begin_command(state, 19);
    if (int32_t status = dme_run_create_link_command(rc, state, link))
        return status;
    open_new_link_dialog(state, command);
    return 0;
}
