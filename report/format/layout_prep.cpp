// Layout preparation: once per run, before any page, the objects of a region are bound to
// their sources and marked static or by page condition.
//
//   laybind_object_tree            format-trigger columns, boilerplate references, field sources at
//                                  the object's level
//   laybind_trigger_columns        no page-level or cross-product summaries; each column supplied
//   laybind_unit_columns           the same for a button's action unit
//   laybind_display_columns        a graphics display's mapped columns (1268)
//   laybind_resolve_column         the enclosing group that supplies a column
//   laybind_mark_static            fixed both ways, no format trigger, not a repeating frame
//   laybind_mark_print_condition   the margin's and the print-on kinds' page-condition marks
#include <cstdio>
#include <string>

#include "ca_context.h"
#include "format.h"
#include "run_model.h"
#include "k25_messages.h"

namespace {

// Walks object trees depth first, once to check that the columns an object uses can be supplied
// where it stands, and separately to set its static and page marks. The first non-zero status ends
// a walk and is passed up unchanged. Binding failures go through error frames, and the object walk
// stores the current object's name as message argument 0 beforehand, so that lower checks can
// report it without being handed the object. Cancellation is polled during the walks and ends them
// in the same way as an error.
uint32_t cancelled(run_context *rc)
{
    if (rc->cancel_check)
        if (int32_t code = rc->cancel_check(rc)) {
            // The code is both pushed and returned, so the walk unwinds as for any other failure.
            caxer0push(rc->ca, static_cast<uint32_t>(code));
            return static_cast<uint32_t>(code);
        }
    return 0;
}

// A binding failure with argument 1 the column's name and argument 0 the object being bound,
// which the walk names first (message argument 0) when none is given.
uint32_t fail(run_context *rc, uint32_t code, const fmt_lobj *object, const rtm_column *column)
{
    const run_message_args *args = err_message_args(rc);
    // An object given without a name yields an empty text; the stored argument is used only when
    // no object is passed at all.
    const std::string name = object ? (object->name ? object->name : "")
                                    : (args && args->slots[0] ? args->slots[0] : "");
    errfr_frame *frame = errfr_create(rc);
    errfr_set_code(rc, frame, static_cast<int32_t>(code));
    errfr_set_arg_text(rc, frame, 0, name.c_str());
    errfr_set_arg_text(rc, frame, 1, column->name.c_str());
    errfr_raise(rc, frame);
    errfr_destroy(rc, frame);
    return code;
}

} // namespace

uint32_t laybind_resolve_column(run_context *rc, const rtm_column *column, const rtm_group *group, uint32_t code,
                                const rtm_group **out)
{
    *out = nullptr;
    // A column that no group owns can be used anywhere, so this succeeds with a null supplier.
    if (column->owner_class != RTM_OWNER_GROUP)
        return 0;
    // Climbs from the object's group to the outermost. With groups A, B and C nested in that
    // order, an object in B can use columns of A and B but not of C. Without a group the loop does
    // not run, and a group's column fails.
    for (const rtm_group *g = group; g; g = g->parent)
        if (g == column->group) {
            *out = g;
            return 0;
        }
    // No object is passed, so the message takes its name from argument 0, which
    // laybind_object_tree sets.
    return fail(rc, code, nullptr, column);
}

uint32_t laybind_trigger_columns(run_context *rc, const fmt_lobj *object, const rtm_group *group)
{
    return laybind_unit_columns(rc, object, object->trigger_columns, object->trigger_column_count, group);
}

uint32_t laybind_unit_columns(run_context *rc, const fmt_lobj *object, rtm_column *const *columns, uint16_t count,
                              const rtm_group *group)
{
    for (uint16_t i = 0; i < count; ++i) {
        const rtm_column *column = columns[i];
        // Their values are made only once the page or the cross product is complete.
        if (column->kind == RTM_COL_PAGE || column->kind == RTM_COL_CROSS_SUMMARY)
            return fail(rc, 1275, object, column);
        // Only the success of the lookup matters here; the group found is not used.
        const rtm_group *supplier = nullptr;
        if (uint32_t status = laybind_resolve_column(rc, column, group, 1314, &supplier))
            return status;
    }
    return 0;
}

uint32_t laybind_display_columns(run_context *rc, const fmt_lobj *display)
{
    const rtm_group *supplier = nullptr;
    for (uint16_t i = 0; i < display->display_column_count; ++i)
        if (uint32_t status = laybind_resolve_column(rc, display->display_columns[i], display->group, 1268, &supplier))
            return status;
    // Each pass is checked from its own group if it has one, otherwise from the display's, so a
    // column may be in reach for one pass and not for another.
    for (uint16_t p = 0; p < display->display_pass_count; ++p) {
        const fmt_display_pass &pass = display->display_passes[p];
        for (uint16_t i = 0; i < pass.column_count; ++i)
            if (uint32_t status = laybind_resolve_column(rc, pass.columns[i], pass.group ? pass.group : display->group,
                                                         1268, &supplier))
                return status;
    }
    return 0;
}

uint32_t laybind_object_tree(run_context *rc, fmt_lobj *object, const fmt_name_table *names)
{
    if (!object)
        return 0;
    // Must come before the checks, which read it for their messages. The recursion overwrites it
    // with the children's names, so this object's own checks have to stay ahead of the loop over
    // the children.
    fmt_set_object_name_arg(rc, object, 0);
    if (object->has_format_trigger)
        if (uint32_t status = laybind_trigger_columns(rc, object, object->group))
            return status;
    if (object->kind == LOBJ_TEXT) {
        int32_t bound = 0;
        if (uint32_t status = bpref_prepare_references(rc, object, names, object->group, &bound))
            return status;
    } else if ((object->kind == LOBJ_FIELD && !(object->source_kind & SRC_COMPUTED_HERE) && object->source) ||
               (object->kind == LOBJ_OLE && object->source)) {
        // An OLE field's object comes from its column as seen from the object's group.
        const rtm_group *supplier = nullptr;
        // Fails with 1213 before the source state is asked for, so an OLE object whose column is
        // out of reach does not get to 1336.
        if (object->kind == LOBJ_OLE)
            if (uint32_t status = laybind_resolve_column(rc, object->source, object->group, 1213, &supplier))
                return status;
        if (fmt_field_source_state(rc, object->source, object->group) >= 2) {
            const rtm_group *source_group = object->source->group;
            const char *pattern = msg_text(rc, K25_GROUP_13004);
            // If the message text is missing, the pattern falls back to the bare group name. Only
            // the first $0 is replaced, and by nothing when the column has no group.
            std::string where = pattern ? pattern : "$0";
            const size_t at = where.find("$0");
            if (at != std::string::npos)
                where.replace(at, 2, source_group ? source_group->name : "");
            char level[257];
            // Cuts the level text to 256 characters and the terminator.
            std::snprintf(level, sizeof level, "%s", where.c_str());
            errfr_frame *frame = errfr_create(rc);
            errfr_set_code(rc, frame, 1336);
            errfr_set_arg_text(rc, frame, 0, object->name ? object->name : "");
            errfr_set_arg_text(rc, frame, 1, object->source->name.c_str());
            errfr_set_arg_text(rc, frame, 2, level);
            errfr_raise(rc, frame);
            errfr_destroy(rc, frame);
            return 1336;
        }
    }
    if (object->kind == LOBJ_DISPLAY)
        if (uint32_t status = laybind_display_columns(rc, object))
            return status;
    if (object->kind == LOBJ_BUTTON) {
        const rtm_group *supplier = nullptr;
        // A button is checked through its action unit or through its source column, not both; one
        // with neither has nothing to bind here.
        if (object->action == BUTTON_ACTION_UNIT) {
            if (uint32_t status = laybind_unit_columns(rc, object, object->action_columns, object->action_column_count,
                                                       object->group))
                return status;
        } else if (object->source_kind == BUTTON_SOURCE_COLUMN && object->source) {
            if (uint32_t status = laybind_resolve_column(rc, object->source, object->group, 1346, &supplier))
                return status;
        }
    }
    // Polled once per object, before its children, so a long walk can stop between objects.
    if (uint32_t status = cancelled(rc))
        return status;
    for (uint16_t i = 0; i < object->child_count; ++i)
        if (uint32_t status = laybind_object_tree(rc, object->children[i], names))
            return status;
    return 0;
}

// A null object reports 1 and changes nothing. The result is the object's own mark and says
// nothing about its children.
uint32_t laybind_mark_static(run_context *rc, fmt_lobj *object, int32_t enclosing_static,
                             int32_t *result)
{
    *result = 1;
    if (!object)
        return 0;
    // Capable describes the object alone; static also requires the enclosing object to be capable.
    const int32_t capable = object->horizontal == SIZE_FIXED && object->vertical == SIZE_FIXED &&
                            !object->has_format_trigger && object->kind != LOBJ_REPEATING_FRAME;
    object->is_static = enclosing_static && capable;
    // The enclosed objects are marked under this object's own capability.
    for (uint16_t i = 0; i < object->child_count; ++i) {
        // The child's answer is received but not used, so a child that is not static does not
        // alter its parent's mark.
        int32_t enclosed = 1;
        // Passing capable rather than the finished mark limits the effect to one level: a fixed
        // frame inside an expanding one is not static, yet its own fixed children are.
        if (uint32_t status = laybind_mark_static(rc, object->children[i], capable, &enclosed))
            return status;
    }
    *result = object->is_static;
    return cancelled(rc);
}

// Marks the children, not the object passed in, so the mark of the topmost object has to be set
// before the call.
uint32_t laybind_mark_print_condition(run_context *rc, fmt_lobj *object)
{
    if (!object)
        return 0;
    for (uint16_t i = 0; i < object->child_count; ++i) {
        fmt_lobj *child = object->children[i];
        // Mark 1 spreads to everything below, whatever the children's print_on says. Mark 2 does
        // not: a child of such an object is judged by its own print_on, where 1, 2 and 4 give mark
        // 1, 5 gives mark 2 and the rest give 0.
        if (object->page_mark == 1)
            child->page_mark = 1;
        else
            child->page_mark = child->print_on == 1 || child->print_on == 2 || child->print_on == 4 ? 1
                               : child->print_on == 5                                              ? 2
                                                                                                   : 0;
        // The child's mark must be set by now, because the recursion reads it to decide for the
        // next level.
        if (uint32_t status = laybind_mark_print_condition(rc, child))
            return status;
        if (uint32_t status = cancelled(rc))
            return status;
    }
    return 0;
}
