// Error frames: a message code with up to ten argument texts, filled step by step by the
// engine, the model builder, the trace writer and the formatter, then raised onto the
// common-area error stack (code and first four texts) or formatted at once (all texts).
// A null frame is refused with error 1760 so that a failed frame creation fails in order.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "ca_list.h"
#include "run_context.h"

namespace {

// Guard that the setters, getters and raising functions run first: 0 lets the caller go on,
// anything else is returned to its own caller at once. Because the refusal is also pushed on the
// error stack, a caller may pass on the result of errfr_create untested and still get an error out
// of the next step.
uint32_t errfr_check(run_context *rc, errfr_frame *frame)
{
    if (frame)
        return 0;
    caxer0push(rc->ca, ERRFR_NULL_FRAME);
    return ERRFR_NULL_FRAME;
}

// The name helpers take an untyped pointer because the callers choose them by a kind code, so kind
// and object must agree: the cast is not checked. A null object or a null name gives "", never
// null.
const char *query_name(const void *object)
{
    auto *q = static_cast<const rt_query *>(object);
    return q && q->name ? q->name : "";
}
const char *column_name(const void *object)
{
    auto *c = static_cast<const rt_column *>(object);
    return c && c->display_name ? c->display_name : "";
}
const char *group_name(const void *object)
{
    auto *g = static_cast<const rt_group *>(object);
    return g && g->name ? g->name : "";
}
// A formatter object's name as the name table gives it (at most 80 characters).
std::string object_name(const void *object)
{
    auto *o = static_cast<const fmt_object *>(object);
    std::string name = o && o->name ? o->name : "";
    if (name.size() > 80)
        name.resize(80);
    return name;
}

} // namespace

errfr_frame *errfr_create(run_context *rc)
{
    // Only the index is set here. errfr_clear frees whatever the texts hold, so the other fields
    // count on the block arriving cleared.
    auto *frame = static_cast<errfr_frame *>(rmem_alloc(rc, sizeof(errfr_frame)));
    if (frame)
        frame->index = -1;
    return frame;
}

// Empties a frame for reuse without freeing the frame itself. Null is accepted silently here,
// unlike in the setters, so cleanup paths need no test of their own.
void errfr_clear(run_context *rc, errfr_frame *frame)
{
    if (!frame)
        return;
    for (char *&t : frame->texts) {
        rmem_free(rc, t);
        // Nulling the pointer lets a frame be cleared twice, as happens when a raised frame is
        // destroyed later, without a second free of the same text.
        t = nullptr;
    }
    frame->code = 0;
    frame->count = 0;
    frame->index = -1;
}

void errfr_destroy(run_context *rc, errfr_frame *frame)
{
    errfr_clear(rc, frame);
    rmem_free(rc, frame);
}

uint32_t errfr_set_code(run_context *rc, errfr_frame *frame, int32_t code)
{
    if (uint32_t e = errfr_check(rc, frame))
        return e;
    frame->code = code;
    return 0;
}

uint32_t errfr_get_code(run_context *rc, errfr_frame *frame, int32_t *code)
{
    if (uint32_t e = errfr_check(rc, frame))
        return e;
    *code = frame->code;
    return 0;
}

// The index is a number kept for the callers, with -1 for none. Raising and formatting ignore it,
// and the argument setters take a position of their own.
uint32_t errfr_set_index(run_context *rc, errfr_frame *frame, int32_t index)
{
    if (uint32_t e = errfr_check(rc, frame))
        return e;
    frame->index = index;
    return 0;
}

uint32_t errfr_get_index(run_context *rc, errfr_frame *frame, int32_t *index)
{
    if (uint32_t e = errfr_check(rc, frame))
        return e;
    *index = frame->index;
    return 0;
}

uint32_t errfr_reset_index(run_context *rc, errfr_frame *frame)
{
    return errfr_set_index(rc, frame, -1);
}

uint32_t errfr_set_arg_text(run_context *rc, errfr_frame *frame, int32_t index, const char *text)
{
    if (uint32_t e = errfr_check(rc, frame))
        return e;
    // A position outside 0 to 9 is ignored and still counts as success.
    if (index < 0 || index > 9)
        return 0;
    run_context *current = run_current() ? run_current() : rc;
    // The copy is made before the old text is freed, so a failed allocation leaves the argument as
    // it was, and the new text may even be the one being replaced.
    char *copy = rmem_strdup(current, text ? text : "");
    if (!copy)
        return CAXNM_ERR_ALLOC;
    rmem_free(rc, frame->texts[index]);
    frame->texts[index] = copy;
    // The count is the highest position set plus one, not the number of texts: setting only
    // position 2 gives 3, with positions 0 and 1 still null.
    if (frame->count < index + 1)
        frame->count = index + 1;
    return 0;
}

uint32_t errfr_set_arg_message(run_context *rc, errfr_frame *frame, int32_t index, int32_t number)
{
    if (uint32_t e = errfr_check(rc, frame))
        return e;
    // msg_text returns the message facility's shared buffer, which the next lookup overwrites, so
    // the text is held in a string first.
    std::string text = msg_text(rc, number);
    return errfr_set_arg_text(rc, frame, index, text.c_str());
}

uint32_t errfr_set_arg_typed(run_context *rc, errfr_frame *frame, int32_t index, int32_t type)
{
    // Types 1 to 14 map onto messages 12100 to 12113, so type 3 gives 12102; any other type gives
    // the text of 12150.
    return errfr_set_arg_message(rc, frame, index, type >= 1 && type <= 14 ? 12099 + type : 12150);
}

uint32_t errfr_set_arg_query(run_context *rc, errfr_frame *frame, int32_t index, const rt_query *query)
{
    return errfr_set_arg_text(rc, frame, index, query_name(query));
}

uint32_t errfr_set_arg_value(run_context *rc, errfr_frame *frame, int32_t index, const rt_column *column)
{
    return errfr_set_arg_text(rc, frame, index, column_name(column));
}

uint32_t errfr_set_arg_name(run_context *rc, errfr_frame *frame, int32_t index, const rt_group *group)
{
    return errfr_set_arg_text(rc, frame, index, group_name(group));
}

uint32_t errfr_set_arg_object_name(run_context *rc, errfr_frame *frame, int32_t index, const fmt_object *object)
{
    return errfr_set_arg_text(rc, frame, index, object_name(object).c_str());
}

uint32_t errfr_set_arg_kind_word(run_context *rc, errfr_frame *frame, int32_t index, int32_t kind,
                                 const void *object)
{
    int32_t word = 13005;
    switch (kind) {
    case ERRFR_KIND_QUERY: word = 13006; break;
    case ERRFR_KIND_COLUMN: word = 13008; break;
    case ERRFR_KIND_GROUP: word = 13007; break;
    case ERRFR_KIND_OBJECT: {
        auto *o = static_cast<const fmt_object *>(object);
        // A null object or a type above 18 falls back to the word for an unknown kind, 13005.
        // Types without a branch of their own, such as 4 or 6 to 16, take 13012.
        if (!o || o->type_code > 18)
            word = 13005;
        else if (o->type_code == 0 || o->type_code == 1)
            word = 13010;
        else if (o->type_code == 2)
            word = 13011;
        else if (o->type_code == 3)
            word = 13013;
        else if (o->type_code == 5)
            word = 13009;
        else if (o->type_code == 17)
            word = 13014;
        else if (o->type_code == 18)
            word = 13015;
        else
            word = 13012;
        break;
    }
    default: break;
    }
    return errfr_set_arg_message(rc, frame, index, word);
}

// Folds kind word and name into one argument: a temporary frame with message 13002 takes the word
// as argument 0 and the name as argument 1, is formatted, and the result becomes a single text of
// the caller's frame.
uint32_t errfr_set_arg_by_type(run_context *rc, errfr_frame *frame, int32_t index, int32_t kind,
                               const void *object)
{
    if (uint32_t e = errfr_check(rc, frame))
        return e;
    errfr_frame temp{};
    temp.index = -1;
    temp.code = 13002;
    uint32_t e = errfr_set_arg_kind_word(rc, &temp, 0, kind, object);
    std::string name;
    switch (kind) {
    case ERRFR_KIND_QUERY: name = query_name(object); break;
    case ERRFR_KIND_COLUMN: name = column_name(object); break;
    case ERRFR_KIND_GROUP: name = group_name(object); break;
    case ERRFR_KIND_OBJECT: name = object_name(object); break;
    default: break;
    }
    if (!e)
        e = errfr_set_arg_text(rc, &temp, 1, name.c_str());
    char text[1024];
    int32_t size = sizeof text;
    // Formatted without the "KVX-" prefix, since the result is embedded in another message.
    if (!e)
        e = errfr_format(rc, &temp, 0, text, &size);
    // Cleared before the error test, so the temporary frame's texts are released on failure too.
    errfr_clear(rc, &temp);
    if (e)
        return e;
    return errfr_set_arg_text(rc, frame, index, text);
}

uint32_t errfr_raise(run_context *rc, errfr_frame *frame)
{
    if (uint32_t e = errfr_check(rc, frame))
        return e;
    // Saved because the clear below zeroes it, and it is the return value. With code 0 nothing is
    // pushed, but the frame is still emptied.
    const int32_t code = frame->code;
    if (code != 0) {
        int32_t n = frame->count < 4 ? frame->count : 4;
        const char *params[4] = {};
        // Positions never set are passed as "", so later arguments keep their places. The pointers
        // belong to the frame, which is why it is cleared only after the push.
        for (int32_t i = 0; i < n; ++i)
            params[i] = frame->texts[i] ? frame->texts[i] : "";
        caxerpush(rc->ca, static_cast<uint32_t>(code), n, params);
    }
    errfr_clear(rc, frame);
    return static_cast<uint32_t>(code);
}

// On entry `*size` is the room in `output`, on return the length written. The frame keeps its code
// and texts, so it can still be raised or formatted again.
uint32_t errfr_format(run_context *rc, errfr_frame *frame, int32_t prefix, char *output, int32_t *size)
{
    if (uint32_t e = errfr_check(rc, frame))
        return e;
    if (!output || !size || *size == 0) {
        if (size)
            *size = 0;
        return 0;
    }
    output[0] = '\0';
    // The arguments travel through the run's ten shared message slots, which err_format_message
    // empties when it is done.
    for (int32_t i = 0; i < frame->count; ++i)
        err_set_message_arg(rc, i, frame->texts[i], 1);
    err_format_message(rc, frame->code, nullptr, prefix, output, size);
    return 0;
}

uint32_t errfr_routine_frame(run_context *rc, errfr_frame *frame, const void *object, const char *routine,
                             int16_t kind, int32_t step)
{
    if (uint32_t e = errfr_check(rc, frame))
        return e;
    // Kind 0 has no object to name, so it uses the code that needs only the routine text.
    const int32_t code = kind == 0 ? ERRFR_ROUTINE_ONLY : ERRFR_ROUTINE;
    errfr_set_code(rc, frame, code);
    char where[64];
    // Gives, for example, "abc-12" for routine "abc" and step 12. The name is cut at 27
    // characters, which leaves ample room in the buffer for the step.
    std::snprintf(where, sizeof where, "%.27s-%ld", routine ? routine : "", static_cast<long>(step));
    uint32_t e = errfr_set_arg_text(rc, frame, 0, where);
    if (!e) {
        switch (kind) {
        case ERRFR_KIND_NONE: break;
        case ERRFR_KIND_QUERY:
            e = errfr_set_arg_message(rc, frame, 2, 13006);
            if (!e)
                e = errfr_set_arg_text(rc, frame, 1, query_name(object));
            break;
        case ERRFR_KIND_COLUMN:
            e = errfr_set_arg_message(rc, frame, 2, 13008);
            if (!e)
                e = errfr_set_arg_text(rc, frame, 1, column_name(object));
            break;
        case ERRFR_KIND_GROUP:
            e = errfr_set_arg_message(rc, frame, 2, 13007);
            if (!e)
                e = errfr_set_arg_text(rc, frame, 1, group_name(object));
            break;
        // Kinds without a case here, ERRFR_KIND_OBJECT among them, get empty texts, which also
        // replace any left from earlier use of the frame.
        default:
            e = errfr_set_arg_text(rc, frame, 2, "");
            if (!e)
                e = errfr_set_arg_text(rc, frame, 1, "");
            break;
        }
    }
    if (e)
        return e;
    uint32_t raised = errfr_raise(rc, frame);
    return raised ? raised : static_cast<uint32_t>(code);
}

uint32_t errfr_raise_for_program_unit(run_context *rc, errfr_frame *frame, const rt_program_unit *unit,
                                      int32_t index, int32_t code)
{
    if (uint32_t e = errfr_check(rc, frame))
        return e;
    errfr_set_code(rc, frame, code);
    // A unit without a name, or no unit at all, is described by the text of message 13003.
    uint32_t e = unit && unit->name ? errfr_set_arg_text(rc, frame, index, unit->name)
                                    : errfr_set_arg_message(rc, frame, index, 13003);
    if (e)
        return e;
    return errfr_raise(rc, frame);
}

// Reports a list of frames in order: all but the last are shown as messages, and the last is
// raised as the error the caller returns. The list ends up empty but is not destroyed; an empty or
// null one leaves `frame` untouched.
uint32_t errfr_emit_list(run_context *rc, errfr_frame *frame, ca_list *list)
{
    if (uint32_t e = errfr_check(rc, frame))
        return e;
    if (!list || calpnitems(rc->ca, list) == 0)
        return 0;
    while (calpnitems(rc->ca, list) > 1) {
        auto *item = reinterpret_cast<errfr_frame *>(calpitem(rc->ca, list, 0));
        char text[1024];
        int32_t size = sizeof text;
        errfr_format(rc, item, 1, text, &size);
        err_emit_message(rc, text);
        errfr_destroy(rc, item);
        calpdelete(rc->ca, list, 0);
    }
    auto *last = reinterpret_cast<errfr_frame *>(calpitem(rc->ca, list, 0));
    // The frame's own texts must go before the assignment overwrites their pointers.
    errfr_clear(rc, frame);
    *frame = *last;
    // Frees only the structure: its texts now belong to `frame`, so errfr_destroy here would free
    // them under it.
    rmem_free(rc, last);
    calpdelete(rc->ca, list, 0);
    return errfr_raise(rc, frame);
}

// Discards a list and its frames without showing or raising anything. `frame` is only checked for
// null, and when it is null the list is left as it was.
uint32_t errfr_free_list(run_context *rc, errfr_frame *frame, ca_list *list)
{
    if (uint32_t e = errfr_check(rc, frame))
        return e;
    if (!list)
        return 0;
    for (int32_t i = 0; i < calpnitems(rc->ca, list); ++i)
        errfr_destroy(rc, reinterpret_cast<errfr_frame *>(calpitem(rc->ca, list, i)));
    calpdestroy(rc->ca, list);
    return 0;
}
