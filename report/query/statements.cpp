// Query manager statements: a report query's SELECT text becomes a cursor from which rows
// are fetched into column records. rosnew logs on when needed, classifies the server,
// substitutes lexical references, rewrites and parses the text, finds the bind values in the
// caller's property list, describes or matches the select list and sizes the array fetch;
// rosbnd, rosnxt, roskep, rossmr, ymoscls and rofree complete a statement's life.
//
// States (see the header for the records):
//   define phase  0 arrays not made -> 1 arrays made (first rosnxt) -> 2 columns defined;
//                 each rosbnd takes 2 back to 1 so that the columns are defined again.
//   fetch state   0 not executed -> 1 batch full / 2 last batch / 4 nothing -> 3 end -> 5;
//                 rosbnd and a successful re-parse reset it to 0.
//   parsed        1 after roslex, 0 after ymoscls.
//
// Entry points: rosnew, roslex, ropars, rosbnd, rosdum, rosnxt, roskep, rossmr, rosget,
// ymoscls, rofree.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "ca_plist.h"
#include "core.h"
#include "db.h"
#include "mm_segment.h"
#include "qm_internal.h"
#include "quendal_limits.h"

using namespace qm;

// One column as delivering a row reads it: its arrays, the width of a slot and how its value
// is taken. Made with the defines, which fix the arrays and the types until the next define.
struct ros_delivery {
    // Borrowed, as are the three array pointers after it: the column owns them, so this record
    // must be rebuilt when make_fetch_arrays replaces the arrays.
    ros_column *column;
    const unsigned char *slots;
    const uint16_t *lengths;
    const uint16_t *codes;
    // Distance in bytes between the slots of two neighbouring rows. plan_delivery sets it to bytes
    // + 1, so with bytes at 10 the slot of row 3 starts at offset 33.
    uint32_t stride;
    uint32_t bytes;  // the most a value takes of its slot
    uint32_t width;  // characters, for a character value
    uint8_t kind;
};

namespace {

// How deliver_row treats a value: bytes are copied as they stand, characters are also cut at a
// zero byte and at the column width and get a terminator, and the third kind leaves the column's
// value untouched.
enum : uint8_t { kDeliverBytes = 0, kDeliverChars = 1, kDeliverNothing = 2 };

constexpr uint32_t kTerminatorSlash = 381;
constexpr uint32_t kTerminatorSemicolon = 386;
// Default for max_rows. check_limit compares the count of fetched rows with max_rows for equality,
// so this value works as having no limit.
constexpr uint32_t kNoLimit = 0xFFFFFFFFu;
// Upper bound that make_fetch_arrays puts on the rows of one array fetch; it is the largest value
// of a signed 16-bit integer.
constexpr uint32_t kMaxArray = 32767;

// The result can be null, so callers test it before they use a segment.
ut_context *segments_of(ca_context *context)
{
    return static_cast<ut_context *>(segment_manager(context));
}

// These two types change the whole statement: a single such column sets has_long, which brings the
// fetch down to one row at a time through qm_fetch_long_row.
bool is_long(uint8_t type)
{
    return type == ROS_TYPE_LONG || type == ROS_TYPE_LONG_RAW;
}

// Clears the pointers as well, because the column outlives its arrays. make_fetch_arrays calls
// this before allocating anew and may fail halfway; free_column then comes through here again and
// must not release the same memory twice.
void free_fetch_arrays(ca_context *context, ro_memory *memory, ros_column *column)
{
    release(context, memory, column->returned_lengths);
    release(context, memory, column->fetch_array);
    release(context, memory, column->return_codes);
    release(context, memory, column->fetch_indicators);
    column->returned_lengths = nullptr;
    column->fetch_array = nullptr;
    column->return_codes = nullptr;
    column->fetch_indicators = nullptr;
}

// Releases everything the column holds and then the column itself, so it may be used only on
// columns whose parts came from the same memory record. A value kept in a memory segment goes back
// through mmmmsf, since release did not allocate it.
void free_column(ca_context *context, ro_memory *memory, ros_column *column)
{
    release(context, memory, column->name);
    release(context, memory, column->display_name);
    release(context, memory, column->expression);
    release(context, memory, column->default_value);
    if (column->in_segment && column->value && segments_of(context))
        mmmmsf(segments_of(context), static_cast<mmmm_segment *>(column->value));
    else
        release(context, memory, column->value);
    free_fetch_arrays(context, memory, column);
    release(context, memory, column->extra);
    release(context, memory, column);
}

// The list owns its texts: each item is a pointer stored as an integer and is released before the
// list that holds it. A null list is accepted, which lets cleanup run on a statement that never
// got one.
void free_text_list(ca_context *context, ro_memory *memory, ca_list *list)
{
    if (!list)
        return;
    int32_t count = calpnitems(context, list);
    for (int32_t i = 0; i < count; i++)
        release(context, memory, reinterpret_cast<void *>(calpitem(context, list, i)));
    calpdestroy(context, list);
}

// Text without trailing blanks: its length.
size_t trimmed_length(const char *text)
{
    // Null counts as an empty text. Trailing blanks alone are dropped: "AB  " gives 2, while " AB"
    // stays 3.
    size_t n = text ? std::strlen(text) : 0;
    while (n && text[n - 1] == ' ')
        n--;
    return n;
}

// True when the expression text holds a bind reference: a bind marker followed by an
// identifier, blanks and comments skipped.
bool has_bind_reference(ca_context *context, const char *text)
{
    // An expression for which no token stream can be made counts as holding no bind reference;
    // build_columns then insists that its type equals the described one.
    ca_token_stream *stream = cakpcreate(context, text, 0, 0, ymosk2nocomm, 0, 0);
    if (!stream)
        return false;
    bool found = false;
    int32_t count = cakosgnumtokens(context, stream);
    // Looks at neighbouring pairs, hence the stop one token before the end: with 4 tokens the
    // pairs start at 0, 1 and 2. An empty or one-token text gives no pair and the answer is false.
    for (int32_t i = 0; i + 1 < count && !found; i++)
        found = cakongtype(context, stream, i) == 391 && cakongtype(context, stream, i + 1) == CAKA_IDENTIFIER;
    cakpdestroy(context, stream);
    return found;
}

// Names equal after both are upper-cased and trailing blanks dropped.
bool same_name(ca_context *context, const char *expression, const char *name)
{
    // Lengths are compared first, so the byte comparison below reads the same number of bytes from
    // both texts. "Ename  " and "ENAME" both come to 5 and match; "ENAME" and "ENAMES" are already
    // told apart here.
    size_t a = trimmed_length(expression), b = trimmed_length(name);
    if (a != b)
        return false;
    return esv_bytes_compare_nocase(expression, name, a, context->langp, &context->global) == 0;
}

// Closes the cursor, timed into the close accumulator; 300 with the text on failure.
uint32_t close_cursor(ros_session *session, ca_context *context, ros_description *d,
                      upi_logon_area *logon, int32_t cursor, const char *text)
{
    Stopwatch watch(d && d->timing);
    int rc = upicls(logon, cursor);
    // Added before the result is looked at, so the time of a failed close is counted too.
    add_time(d, ROS_T_CLOSE, watch);
    if (rc)
        return database_error(session, context, rc, logon, text);
    return 0;
}

// Describes select-list item position into the work column and a name copy.
uint32_t describe_item(ros_session *session, ros_statement *st, int position, ros_column *work, char **name)
{
    ca_context *context = st->context;
    ros_description *d = st->description;
    upi_logon_area *logon = st->options->logon;
    // First guess at the name's size. Each pass of the loop describes the item again with a buffer
    // twice as large, 64, 128, 256 and so on, until the name leaves at least one byte unused.
    int size = 64;
    for (;;) {
        auto *buffer = static_cast<char *>(allocate(context, static_cast<size_t>(size)));
        if (!buffer)
            return RO_ERR_NOMEM;
        // name_length works both ways: it goes in as the size of the buffer and comes back as the
        // length of the name.
        int width = 0, name_length = size, display = 0;
        int16_t type = 0, precision = 0, scale = 0, nulls = 0;
        Stopwatch watch(d->timing != 0);
        int rc = upidsc(logon, d->cursor, position, &width, &type, buffer, &name_length, &display,
                        &precision, &scale, &nulls);
        add_time(d, ROS_T_DESCRIBE, watch);
        if (rc) {
            context->free(context, buffer);
            return database_error(session, context, rc, logon, d->executed);
        }
        // A name that fills the buffer exactly cannot be told from one that was cut, so it is not
        // trusted. A name of 64 bytes is therefore read a second time with 128.
        if (name_length == size) {
            context->free(context, buffer);
            size *= 2;
            continue;
        }
        *name = copy_text(context, buffer, name_length);
        context->free(context, buffer);
        if (!*name)
            return RO_ERR_NOMEM;
        // The description is written only after the name copy succeeded, so a failed call leaves
        // these fields of work as they were.
        work->external_type = static_cast<uint8_t>(type);
        work->width = static_cast<uint32_t>(width);
        work->precision = static_cast<uint8_t>(precision);
        work->scale = static_cast<int8_t>(scale);
        work->nulls_allowed = static_cast<uint8_t>(nulls);
        return 0;
    }
}

// The long check and the row width of one select-list column.
uint32_t account_column(ca_context *context, ros_description *d, ros_column *column, uint64_t *row_width)
{
    // The test uses the column's own type. When the caller supplied the columns, this is the type
    // the caller chose and not the one the server described.
    if (is_long(column->type)) {
        d->has_long = 1;
        // The list is made with the first long column and holds plain pointers; release_statement
        // destroys the list without releasing the columns through it.
        if (!d->long_columns && !(d->long_columns = calpcreate(context, 0, nullptr)))
            return caxercode(context);
        if (uint32_t rc = calpinsert(context, d->long_columns, -2, reinterpret_cast<uintptr_t>(column)))
            return rc;
    }
    // Once a long column has been met the sum no longer matters, because the array size becomes 1.
    // The sum is kept in 64 bits so that it can pass the 32-bit limit and be noticed rather than
    // wrap round to a small number.
    if (!d->has_long) {
        *row_width += column->width;
        if (*row_width > 0xFFFFFFFFu)
            return fail(context, ROS_MSG_ROW_WIDTH);
    }
    return 0;
}

// Releases what rosnew made; the options stay the caller's.
void release_statement(ros_session *session, ros_statement *st, bool own_columns)
{
    // Has to cope with a statement at any stage of rosnew, since a failure there ends here as well
    // as a normal rofree. Counts such as select_count and bind_count are set after their arrays
    // exist, so the loops below do not run over an array that is not there.
    ca_context *context = st->context;
    ro_memory *memory = st->memory;
    ros_description *d = st->description;
    if (d) {
        // Still set when rosnew fails after a successful parse; rofree has already gone through
        // ymoscls, which clears it. The result of the close is dropped because nothing could be
        // done with it here.
        if (d->parsed)
            upicls(st->options->logon, d->cursor);
        release(context, memory, d->text);
        release(context, memory, d->substituted);
        release(context, memory, d->executed);
        free_text_list(context, memory, d->where);
        free_text_list(context, memory, d->start_with);
        free_text_list(context, memory, d->having);
        release(context, memory, d->order_by);
        // Without own_columns the column records belong to the caller and just the array of
        // pointers to them is released.
        if (d->columns && own_columns) {
            for (uint16_t i = 0; i < d->select_count; i++) {
                ros_column *c = d->columns[i];
                // Entries after the point where build_columns gave up are still null.
                if (!c)
                    continue;
                // The property list keeps bare pointers to columns. The entry is removed when it
                // is this very column, as it would otherwise point to freed memory, and left alone
                // when the name now stands for something else, such as another column of the same
                // name.
                if (st->properties && c->name &&
                    cauplsget(context, st->properties, c->name) == reinterpret_cast<uintptr_t>(c))
                    cauplsremove(context, st->properties, c->name);
                free_column(context, memory, c);
            }
        }
        release(context, memory, d->columns);
        // Just the array goes: the columns it points to were found in the property list and are
        // not owned by this statement. The bind names further down are copies, so those are
        // released one by one.
        release(context, memory, d->bind_values);
        release(context, memory, d->bind_indicators);
        if (d->bind_names) {
            for (uint16_t i = 0; i < d->bind_count; i++)
                release(context, memory, d->bind_names[i]);
            release(context, memory, d->bind_names);
        }
        rofrlx(session, context, memory, d->lexical);
        release(context, memory, d->delivery);
        if (d->long_columns)
            calpdestroy(context, d->long_columns);
        release(context, memory, d);
    }
    release(context, memory, st->fetch);
    release(context, memory, st);
}

// Steps 13 to 18 of rosnew: counts, bind variables, columns and the array size.
uint32_t build_columns(ros_session *session, ros_statement *st, uint16_t caller_count,
                       ros_column **caller, ca_list *references, bool *narrow)
{
    // Works in two ways. Without caller columns it makes a record per select item from the
    // server's description and enters it in the property list; with them it finds the caller's
    // record for each item and allocates no column. The cursor must already be parsed, so rosnew
    // calls roslex first. On failure nothing is undone here: finish in rosnew releases what was
    // made.
    ca_context *context = st->context;
    ros_description *d = st->description;
    ros_options *o = st->options;
    upi_logon_area *logon = o->logon;

    int select_count = 0, bind_count = 0;
    Stopwatch counts(d->timing != 0);
    int rc = upisct(logon, d->cursor, &select_count, &bind_count);
    add_time(d, ROS_T_COUNTS, counts);
    if (rc)
        return database_error(session, context, rc, logon, d->executed);
    // A statement without a select list, an UPDATE for instance, parses without error and is
    // turned away here.
    if (select_count == 0)
        return fail(context, ROS_MSG_NOT_QUERY);
    if (caller && select_count != caller_count) {
        char selected[16], asked[16];
        std::snprintf(selected, sizeof selected, "%d", select_count);
        std::snprintf(asked, sizeof asked, "%d", int(caller_count));
        caxer2push(context, ROS_MSG_COLUMN_COUNT, selected, asked);
        return ROS_MSG_COLUMN_COUNT;
    }

    if (bind_count > 0) {
        d->bind_names = static_cast<char **>(allocate(context, sizeof(char *) * bind_count));
        d->bind_values = static_cast<ros_column **>(allocate(context, sizeof(ros_column *) * bind_count));
        d->bind_indicators = static_cast<int16_t *>(allocate(context, sizeof(int16_t) * bind_count));
        if (!d->bind_names || !d->bind_values || !d->bind_indicators)
            return RO_ERR_NOMEM;
        // Set once all three arrays exist, because release_statement walks bind_names by this
        // count.
        d->bind_count = static_cast<uint16_t>(bind_count);
        // The interface numbers bind variables from 1 and the arrays from 0, hence the i - 1
        // below.
        for (int i = 1; i <= bind_count; i++) {
            char name[64];
            int length = 0;
            Stopwatch watch(d->timing != 0);
            rc = upibvn(logon, d->cursor, i, name, sizeof name, &length);
            add_time(d, ROS_T_BIND_NAMES, watch);
            if (rc)
                return database_error(session, context, rc, logon, d->executed);
            if (!(d->bind_names[i - 1] = copy_text(context, name, length)))
                return RO_ERR_NOMEM;
            // A bind variable is resolved by name in the property list, which is also where the
            // columns of other queries were entered further down. That is how one query can use a
            // column of another, and why the query supplying the value has to be prepared first.
            if (!st->properties || !cauplsexists(context, st->properties, d->bind_names[i - 1])) {
                caxer1push(context, ROS_MSG_NO_BIND_VALUE, d->bind_names[i - 1]);
                return ROS_MSG_NO_BIND_VALUE;
            }
            // The pointer to the column is kept, not its value; rosbnd reads the value from it at
            // each bind and so sees the current one.
            d->bind_values[i - 1] = reinterpret_cast<ros_column *>(cauplsget(context, st->properties, d->bind_names[i - 1]));
            if (!d->bind_values[i - 1])
                return fail(context, RO_ERR_MISSING);
        }
        // rosdum adds its time to a record of this shape, so a local one collects the time of all
        // the calls and is added to the statement's total after the loop. A non-zero word1
        // switches the timing on.
        ros_time_record timing{};
        timing.word1 = static_cast<uint32_t>(d->timing);
        for (int i = 0; i < bind_count; i++) {
            int32_t code = 0;
            rosdum(session, context, st->memory, d->bind_names[i], d->bind_values[i]->external_type, logon,
                   d->cursor, &timing, &code);
            // rosdum returns 0 even when the bind failed and reports the failure through code. It
            // has already passed the error to roioer, so just the result is returned here.
            if (code)
                return ROS_MSG_DATABASE;
        }
        d->times[ROS_T_BIND] += timing.times[ROS_T_BIND];
    }

    d->columns = static_cast<ros_column **>(allocate(context, sizeof(ros_column *) * select_count));
    if (!d->columns)
        return RO_ERR_NOMEM;
    d->select_count = static_cast<uint16_t>(select_count);
    uint64_t row_width = 0;
    ut_context *ut = segments_of(context);
    for (int i = 1; i <= select_count; i++) {
        ros_column work{};
        // With caller columns the description goes into the scratch record, which serves for
        // matching and is then dropped. Otherwise it is written straight into the new column.
        ros_column *column = caller ? &work : static_cast<ros_column *>(allocate(context, sizeof(ros_column)));
        if (!column)
            return RO_ERR_NOMEM;
        // Stored at once, before anything can fail, so that release_statement finds the column if
        // this function returns early.
        if (!caller)
            d->columns[i - 1] = column;
        char *name = nullptr;
        // Caller columns matched by position need nothing from the server about the item, so the
        // describe call is skipped for them and the name stays null.
        bool described = (o->column_flags & ROS_COL_BY_NAME) || !caller;
        if (described) {
            if (uint32_t r = describe_item(session, st, i, column, &name))
                return r;
            if (caller && (o->column_flags & ROS_COL_WARN_NARROW) && caller[i - 1]->width < column->width) {
                caxer1push(context, ROS_MSG_NARROW, caller[i - 1]->display_name ? caller[i - 1]->display_name : "");
                *narrow = true;
            }
            // Has to come before rosotm, which is given the external type: such an item is
            // recorded as external type 4 with scale 0 instead of the scale the server sent.
            if (column->scale == -127) {
                column->external_type = 4;
                column->scale = 0;
            }
            rosotm(session, context, column->external_type, column);
            // Leaves room for the terminator: width plus terminator comes to 2147483647, still
            // within a signed 32-bit integer. It also exceeds 65535, so a new long column gets its
            // value in a memory segment below.
            if (is_long(column->type))
                column->width = 0x7FFFFFFFu - terminator_length(column->type);
            if (column->external_type == 105 || column->external_type == 106)
                column->width = 512;
        }
        ros_column *target = column;
        if (!caller) {
            column->name = name;
            // The column owns the name now. In the other branch the name stays local and is
            // released after the matching.
            name = nullptr;
            column->position = static_cast<uint16_t>(i);
            if (!column->value) {
                // Values of up to 65535 bytes including the terminator get a plain buffer and
                // larger ones a memory segment. With a terminator of 1, width 65534 still gets the
                // buffer and 65535 goes to a segment. The sum is made in 64 bits so that a very
                // large width cannot wrap.
                if (uint64_t(column->width) + terminator_length(column->type) <= 0xFFFF) {
                    column->capacity = column->width + 1;
                    if (!(column->value = allocate(context, column->capacity)))
                        return RO_ERR_NOMEM;
                } else {
                    if (!ut)
                        return fail(context, ROS_MSG_NO_SEGMENTS);
                    // The segment starts at long_chunk bytes whatever the column's width;
                    // store_slow enlarges it when a longer value arrives.
                    if (!(column->value = mmmmsa(ut, o->long_chunk, nullptr)))
                        return fail(context, RO_ERR_NOMEM);
                    column->in_segment = 1;
                    column->capacity = o->long_chunk;
                }
            }
            ros_mmref *reference = nullptr;
            if (uint32_t r = rosrftst(session, context, st->memory, column->name, references, &reference))
                return r;
            // Notes whether the column's name occurs in the reference list that roslex passed to
            // insert_conditions, and with which type.
            column->mm_reference = reference != nullptr;
            column->reference_type = reference ? reference->type : 0;
        } else {
            // Takes the first caller column that fits. How much has to agree depends on what the
            // server tells about an item: the position alone, position and type where names are
            // missing or not used, or name and type.
            target = nullptr;
            for (uint16_t k = 0; k < caller_count && !target; k++) {
                ros_column *c = caller[k];
                if (!c)
                    return fail(context, RO_ERR_MISSING);
                bool match;
                if (!(o->column_flags & ROS_COL_BY_NAME)) {
                    // Here the caller's own numbering decides, and it counts from 1 as the select
                    // list does.
                    match = c->caller_position == i;
                } else if ((d->server_kind == ROS_KIND_DB2 && (!name || !*name)) || d->server_kind == ROS_KIND_OTHER) {
                    match = c->caller_position == i && c->type == column->type;
                } else {
                    // A position of 0 marks a caller column that no item has taken yet, so the
                    // caller must pass columns with position 0. Two items both named TOTAL then go
                    // to two caller columns of that name, in order. The type may differ just when
                    // the expression holds a bind reference and the statement has bind variables.
                    match = c->expression && name && same_name(context, c->expression, name) && c->position == 0 &&
                            (c->type == column->type ||
                             (d->bind_count > 0 && has_bind_reference(context, c->expression)));
                }
                if (match)
                    target = c;
            }
            release(context, st->memory, name);
            if (!target)
                return fail(context, ROS_MSG_NO_COLUMN);
            // Marks the column as taken for the name match above, and is the number under which
            // define_columns defines it.
            target->position = static_cast<uint16_t>(i);
        }
        // Runs after the matching, because the widths and types that count are those of the column
        // that will receive the data.
        if (uint32_t r = account_column(context, d, target, &row_width))
            return r;
        // Entering the column under its name makes it available to the bind lookup of statements
        // prepared later with the same property list.
        if (!caller) {
            uint32_t r = st->properties ? cauplsput(context, st->properties, nullptr, 0, target->name,
                                                    reinterpret_cast<uintptr_t>(target))
                                        : 0;
            if (r)
                return r;
        } else {
            d->columns[i - 1] = target;
        }
    }

    // An array size set by the caller is left alone here. Otherwise as many rows are taken as fit
    // the fetch buffer: a buffer of 10000 and rows of 300 bytes give 33. A row wider than the
    // buffer, or a row width of 0, gives 1, and so does any long column. The result is written
    // into the options record, where later steps read it.
    if (!(o->flags & ROS_OPT_ARRAY_SIZE)) {
        if (!d->has_long) {
            if (!(o->flags & ROS_OPT_FETCH_BUFFER))
                o->fetch_buffer_size = quendal_limits::fetch_buffer;
            uint64_t quotient = row_width ? o->fetch_buffer_size / row_width : 0;
            o->array_size = quotient ? static_cast<uint32_t>(quotient) : 1;
        } else {
            o->array_size = 1;
        }
    }
    return 0;
}

// Copies the accumulators into a statistics record by its mask.
void report_times(const ros_description *d, ros_time_record *statistics)
{
    // Bit i of word1 asks for accumulator i: word1 = 5 copies times[0] and times[2] and leaves the
    // other entries of the caller's record as they were.
    for (int i = 0; i < 17; i++)
        if (statistics->word1 & (1u << i))
            statistics->times[i] = d->times[i];
    // The logon time is asked for by a bit of its own and goes to a separate field.
    if (statistics->word1 & 0x400000u)
        statistics->logon = d->times[ROS_T_LOGON];
}

// Runs one dispatched fetch (array or long path) and reads the rows-processed count.
uint32_t fetch_batch(ros_session *session, ros_statement *st, int32_t *code)
{
    // Two kinds of outcome are kept apart. The return value tells that the call could not be made
    // or was cancelled; the database's answer, with the end of data among its values, goes to code
    // and is judged by rosnxt.
    ros_description *d = st->description;
    if (d->has_long)
        return qm_fetch_long_row(session, st, st->fetch, d, st->options, code);
    ros_call_request request{};
    request.operation = ROS_OP_FETCH_ARRAY;
    request.logon = st->options->logon;
    request.cursor = d->cursor;
    // Asks for a full array each time. make_fetch_arrays stored in array_size the number of rows
    // it allocated, so the fetch cannot run past the arrays.
    request.args[0] = st->options->array_size;
    int32_t cancel = 0;
    if (uint32_t rc = rosnbupi(session, st->context, d, &request, code, &cancel))
        return rc;
    if (cancel == 2)
        return fail(st->context, ROS_MSG_CANCELLED);
    return 0;
}

// Makes the fetch arrays of every column (define phase 0 -> 1).
uint32_t make_fetch_arrays(ros_statement *st)
{
    ca_context *context = st->context;
    ros_description *d = st->description;
    ros_options *o = st->options;
    // No more rows per fetch than the limit allows: array size 100 with max_rows 10 gives 10. The
    // result is held between 1 and 32767, so 40000 without a row limit becomes 32767.
    uint32_t array = d->has_long ? 1 : (o->array_size < o->max_rows ? o->array_size : o->max_rows);
    if (array > kMaxArray - 1)
        array = kMaxArray;
    if (array == 0)
        array = 1;
    // Written back because fetch_batch and rosnxt take their batch size from the options; it has
    // to equal the number of rows the arrays hold.
    o->array_size = array;
    for (uint16_t i = 0; i < d->select_count; i++) {
        ros_column *c = d->columns[i];
        // A column can still have arrays from an attempt that failed before the phase was
        // advanced.
        free_fetch_arrays(context, st->memory, c);
        uint64_t stride = qm_array_stride(c, d, o);
        // Sized for the fetch buffer's rows, of which a short query fills a few: the fetch writes
        // each row's value, length, code and indicator, and only fetched rows are read, so the
        // arrays are not cleared first.
        c->fetch_array = static_cast<unsigned char *>(allocate_uncleared(context, static_cast<size_t>(stride * array)));
        // Lengths, codes and indicators are 16-bit values, hence two bytes for each row.
        c->returned_lengths = static_cast<uint16_t *>(allocate_uncleared(context, array * 2u));
        c->return_codes = static_cast<uint16_t *>(allocate_uncleared(context, array * 2u));
        c->fetch_indicators = static_cast<int16_t *>(allocate_uncleared(context, array * 2u));
        if (!c->fetch_array || !c->returned_lengths || !c->return_codes || !c->fetch_indicators)
            return RO_ERR_NOMEM;
    }
    // Set after all columns have their arrays. If one allocation fails the phase stays 0 and the
    // next rosnxt begins again from the first column.
    st->define_phase = 1;
    return 0;
}

// What delivering a row takes of each column. Long values (and long raw ones while the
// statement has long columns) come by the one-row path, not from the array slots.
uint32_t plan_delivery(ros_statement *st)
{
    ca_context *context = st->context;
    ros_description *d = st->description;
    // The plan copies array pointers out of the columns, so each define replaces it as a whole.
    release(context, st->memory, d->delivery);
    // At least one entry is asked for, so the request is never for zero bytes and a null result
    // can be read as lack of memory.
    d->delivery = static_cast<ros_delivery *>(allocate(context, sizeof(ros_delivery) * (d->select_count ? d->select_count : 1)));
    if (!d->delivery)
        return RO_ERR_NOMEM;
    for (uint16_t i = 0; i < d->select_count; i++) {
        ros_column *c = d->columns[i];
        ros_delivery &e = d->delivery[i];
        e.column = c;
        e.slots = c->fetch_array;
        e.lengths = c->returned_lengths;
        e.codes = c->return_codes;
        e.bytes = qm_byte_width(c);
        e.stride = e.bytes + 1;
        e.width = c->width;
        // Long raw is taken from the slots only if the statement has no long columns, while long
        // never is; character values get the extra work of deliver_row and the remaining types are
        // copied as bytes.
        e.kind = c->type == ROS_TYPE_LONG || (c->type == ROS_TYPE_LONG_RAW && d->has_long) ? kDeliverNothing
                 : c->type == ROS_TYPE_CHAR                                                ? kDeliverChars
                                                                                           : kDeliverBytes;
    }
    return 0;
}

// Tells the interface where each column's values, indicators, lengths and codes go, then draws up
// the plan by which deliver_row reads them. Needs the arrays from make_fetch_arrays and the
// positions from build_columns.
uint32_t define_columns(ros_session *session, ros_statement *st)
{
    ros_description *d = st->description;
    ros_options *o = st->options;
    for (uint16_t i = 0; i < d->select_count; i++) {
        ros_column *c = d->columns[i];
        // Character columns are fetched as zero-terminated strings, which is why deliver_row looks
        // for the end of the text inside the slot.
        int type = c->type == ROS_TYPE_CHAR || c->type == 105 ? int(UPI_STRING) : c->type;
        Stopwatch watch(d->timing != 0);
        int rc = upidfn(o->logon, d->cursor, c->position, c->fetch_array,
                        static_cast<int>(qm_array_stride(c, d, o)), type, c->fetch_indicators, nullptr, -1,
                        c->returned_lengths, c->return_codes, -1);
        add_time(d, ROS_T_DEFINE, watch);
        if (rc)
            return database_error(session, st->context, rc, o->logon, d->executed);
    }
    if (uint32_t rc = plan_delivery(st))
        return rc;
    // Reached when all defines and the plan succeeded. After a failure the phase stays 1 and the
    // next rosnxt defines the columns again from the first.
    st->define_phase = 2;
    return 0;
}

// Stores a delivered value that goes into a memory segment or needs a larger buffer.
uint32_t store_slow(ros_statement *st, ros_column *c, const unsigned char *slot, uint32_t length, uint32_t t)
{
    ca_context *context = st->context;
    static const unsigned char zero = 0;
    // Capacity is raised to exactly what this value takes. Since it is never lowered here, a
    // segment enlarged for 20000 bytes takes a later value of 15000 without another resize.
    if (c->in_segment) {
        ut_context *ut = segments_of(context);
        if (!ut)
            return fail(context, ROS_MSG_NO_SEGMENTS);
        auto *segment = static_cast<mmmm_segment *>(c->value);
        if (c->capacity < length + t) {
            if (mmmmsr(ut, segment, length + t) != 0)
                return fail(context, RO_ERR_GROW);
            c->capacity = length + t;
        }
        // The value starts at offset 0 and overwrites the one before. A shorter value leaves old
        // bytes behind it, so readers have to go by value_length.
        mmmmss(ut, segment, slot, 0, length);
        if (t)
            mmmmss(ut, segment, &zero, length, 1);
        return 0;
    }
    // A plain buffer can grow just when the memory record has a resize function; without one a
    // value that does not fit is an error and is not cut.
    void *grown = st->memory && st->memory->resize ? st->memory->resize(c->value, length + t) : nullptr;
    if (!grown)
        return fail(context, RO_ERR_GROW);
    // The buffer may have moved, so the column has to take the new pointer before anything reads
    // the value.
    c->value = grown;
    c->capacity = length + t;
    auto *value = static_cast<unsigned char *>(grown);
    std::memcpy(value, slot, length);
    if (t)
        value[length] = 0;
    return 0;
}

// Moves row r of the fetch arrays into the columns' current values, as the plan made with
// the defines says. This runs for every column of every row.
uint32_t deliver_row(ros_session *session, ros_statement *st, uint32_t r)
{
    ca_context *context = st->context;
    const ros_description *d = st->description;
    const ros_delivery *e = d->delivery;
    for (const ros_delivery *end = e + d->select_count; e != end; ++e) {
        ros_column *c = e->column;
        // Caller columns may arrive without a buffer, and the copy below would then write through
        // a null pointer.
        if (!c->value && !c->in_segment)
            return fail(context, RO_ERR_MISSING);
        c->delivered = 0;
        // The array's return code tells a null value. rosnul then sets the column, and the slot is
        // not read, since it holds no value for this row.
        if (e->codes[r] == UPI_NULL_NO_INDICATOR) {
            if (uint32_t rc = rosnul(session, context, st->memory, c))
                return rc;
            continue;
        }
        if (e->kind == kDeliverNothing)
            continue;
        // The product is made in size_t, because stride times row could exceed 32 bits with wide
        // columns. A stride of 11 and row 2 give offset 22.
        const unsigned char *slot = e->slots + static_cast<size_t>(e->stride) * r;
        const uint32_t returned = e->lengths[r];
        // The reported length is capped at what a slot holds, so a larger one does not lead the
        // copy into the next row's slot.
        uint32_t length = returned < e->bytes ? returned : e->bytes;
        uint32_t t = 0;
        // The text ends at the first zero byte or at the reported length, whichever comes first.
        // The column width counts characters and a character may take several bytes, so
        // qm_first_chars finds how many bytes the first width characters take.
        if (e->kind == kDeliverChars) {
            length = static_cast<uint32_t>(strnlen(reinterpret_cast<const char *>(slot), length));
            if (length > e->width)
                length = qm_first_chars(slot, length, e->width);
            t = 1;
        }
        // The usual case: a plain buffer that has room for the value and its terminator. Values in
        // segments and values that need more room go to store_slow.
        if (!c->in_segment && c->capacity >= length + t) {
            auto *value = static_cast<unsigned char *>(c->value);
            std::memcpy(value, slot, length);
            if (t)
                value[length] = 0;
        } else if (uint32_t rc = store_slow(st, c, slot, length, t)) {
            return rc;
        }
        c->indicator = 0;
        // The terminator is counted: "ABC" in a character column gives 4, and a raw value of 3
        // bytes gives 3. rosbnd passes this length on when the column supplies a bind value.
        c->value_length = length + t;
    }
    return 0;
}

// Reaching the maximum rows ends the result early; with column flag 0x40 the cursor goes.
uint32_t check_limit(ros_session *session, ros_statement *st)
{
    ros_fetch_state *f = st->fetch;
    // An equality test, so it relies on rosnxt counting a full batch just up to the limit. A limit
    // of 0 does not come here, because rosnxt returns before it fetches.
    if (st->options->max_rows != f->rows_fetched)
        return 0;
    f->state = ROS_FETCH_LAST_BATCH;
    // The cursor can go although rows are still to be delivered: they are already in the fetch
    // arrays, and the last-batch state keeps rosnxt from fetching again.
    if (st->options->column_flags & ROS_COL_CLOSE_AT_END)
        return ymoscls(session, st);
    return 0;
}

// What a scan of a statement text found, so that a text scanned once is not scanned again:
// the tokens (in the dialect of the server kind), the tokenizer's own answer with the error
// it pushed (taken off the stack until the server has parsed the text), and the text the
// server is given: the statement without a terminating "/" or ";" and what follows it.
struct StatementScan {
    ca_context *context;
    ro_memory *memory;
    // Tells parse_statement to use what is here. It is also set when scan_statement takes its
    // short way out and makes no tokens, so done does not mean that tokens is set.
    bool done = false;
    int32_t dialect = 0;
    ca_token_stream *tokens = nullptr;
    bool keep_tokens = false;  // the tokens are read after the parse: the scan makes them
    uint32_t token_result = 0;
    // Zero means that no error was saved, and then nothing is pushed back after the parse.
    uint32_t saved_code = 0;
    int32_t saved_count = 0;
    char **saved = nullptr;
    // Stays null while the text has no terminator; parsed_text then hands out the caller's text
    // itself.
    char *assembled = nullptr;

    StatementScan(ca_context *c, ro_memory *m) : context(c), memory(m) {}
    // The destructor releases the tokens and texts, so a copied record would release them twice.
    StatementScan(const StatementScan &) = delete;
    StatementScan &operator=(const StatementScan &) = delete;
    ~StatementScan()
    {
        if (tokens)
            cakpdestroy(context, tokens);
        // The array can be null although saved_count is above zero, when its allocation failed;
        // the loop condition covers that.
        for (int32_t i = 0; saved && i < saved_count; i++)
            release(context, memory, saved[i]);
        release(context, memory, saved);
        release(context, memory, assembled);
    }
    // The result is borrowed, either from the scan or from the argument, and lasts no longer than
    // the one it came from.
    const char *parsed_text(const char *text) const { return assembled ? assembled : text; }
};

int32_t dialect_of_kind(int32_t server_kind)
{
    return server_kind == ROS_KIND_OTHER ? 1 : server_kind == ROS_KIND_DB2 ? 2 : 0;
}

// Relies on the comment token types having consecutive values, from CAKA_COMMENT to
// CAKA_LINE_COMMENT_OPEN.
bool is_comment(uint32_t type)
{
    return type >= CAKA_COMMENT && type <= CAKA_LINE_COMMENT_OPEN;
}

// True when the text was scanned before and its last token other than a comment is no
// terminator ("/" or ";"): the server is then given the text as it is.
bool kept_scan_without_terminator(ca_context *context, const char *text, int32_t dialect)
{
    // Stays 0 when the text holds nothing but comments. The answer is then false and the text goes
    // through the full scan.
    uint32_t last = 0;
    // Overwrites last for each token that is no comment, so after the walk it holds the final one.
    // For "select 1 from t; -- end" that is the semicolon, as the comment is passed over.
    auto note = [](void *user, uint32_t type, uint32_t, uint32_t) {
        if (!is_comment(type))
            *static_cast<uint32_t *>(user) = type;
        return true;
    };
    return qm::read_kept_tokens(context, text, dialect, note, &last) && last != kTerminatorSlash &&
           last != kTerminatorSemicolon;
}

// Does not return a failure of the tokenizer but keeps it in the scan. The server is to judge the
// text first, and parse_statement brings the kept error back if the server accepts it.
void scan_statement(ca_context *context, const char *text, int32_t server_kind, StatementScan &scan)
{
    scan.done = true;
    scan.dialect = dialect_of_kind(server_kind);
    // A text scanned before, which no terminator ends, is given to the server as it is: only a
    // caller that reads the tokens after needs a copy of them.
    if (!scan.keep_tokens && kept_scan_without_terminator(context, text, scan.dialect))
        return;
    ca_token_stream *&tokens = scan.tokens;
    scan.token_result = qm_tokenize(context, text, scan.dialect, &tokens);
    if (scan.token_result) {
        if (caxernerrors(context) > 0) {
            // The error is copied and then taken off the stack. Left there, it would stand beneath
            // the server's own message if the server rejects the text.
            ca_error_entry *top = caxerget(context, -1);
            scan.saved_code = top->code;
            scan.saved_count = top->nparams;
            if (scan.saved_count > 0) {
                scan.saved = static_cast<char **>(allocate(context, sizeof(char *) * scan.saved_count));
                for (int32_t i = 0; scan.saved && i < scan.saved_count; i++)
                    scan.saved[i] = copy_text(context, top->params[i] ? top->params[i] : "");
            }
            caxerpop(context);
        }
    } else {
        // Trailing comments are skipped first, so a terminator is found in "select 1 from t; --
        // end" as well; the text is then rebuilt as "select 1 from t".
        int32_t last = cakosgnumtokens(context, tokens) - 1;
        while (last >= 0 && is_comment(cakongtype(context, tokens, last)))
            last--;
        if (last >= 0) {
            uint32_t code = cakongtype(context, tokens, last);
            if (code == kTerminatorSlash || code == kTerminatorSemicolon) {
                // A text that is nothing but a terminator has last = 0 and becomes an empty
                // statement.
                uint32_t length = last > 0 ? cakorlen(context, tokens, 0, last, 2) : 0;
                scan.assembled = static_cast<char *>(allocate(context, length + 1));
                if (scan.assembled) {
                    uint32_t n = last > 0 ? cakorassemble(context, tokens, 0, last, 2, scan.assembled, length) : 0;
                    scan.assembled[n] = '\0';
                }
            }
        }
    }
}

// ropars on a scan: a scan not yet done is made of text here; one already done must be of
// the same text (and server kind) and is used as it is.
uint32_t parse_statement(ros_session *session, ca_context *context, ro_memory *, const char *text,
                         upi_logon_area *logon, int32_t *cursor, int32_t *error_position,
                         ros_time_record *timing, int32_t server_kind, StatementScan &scan)
{
    bool timed = timing && timing->word1;
    Stopwatch open_watch(timed);
    // Worked on as a copy, so the caller's cursor number is unchanged when the open fails.
    int cursor_number = *cursor;
    int rc = upiopn(logon, &cursor_number, -1);
    if (timed)
        timing->times[ROS_T_OPEN] += open_watch.elapsed();
    if (rc)
        return database_error(session, context, rc, logon, text);
    *cursor = cursor_number;

    // The scan runs after the cursor is open and outside both time measurements, so its cost
    // counts neither as open nor as parse time.
    if (!scan.done)
        scan_statement(context, text, server_kind, scan);
    const char *parsed_text = scan.parsed_text(text);

    Stopwatch parse_watch(timed);
    rc = upiosq(logon, cursor_number, parsed_text, -1, server_kind == ROS_KIND_NATIVE ? 2 : 0, 0);
    if (timed)
        timing->times[ROS_T_PARSE] += parse_watch.elapsed();
    uint32_t result = 0;
    if (rc) {
        *error_position = upiera(logon)->error_position;
        result = database_error(session, context, rc, logon, parsed_text);
        // The cursor is given back at once: nothing was parsed on it, and a statement whose
        // parse failed is never closed by ymoscls.
        upicls(logon, cursor_number);
    } else {
        *error_position = 0;
        // The server took the text although the tokenizer did not. The saved error is pushed again
        // and its code returned, but the cursor stays open: for the final parse, roslex marks the
        // statement as parsed before it returns this code, so that ymoscls closes it.
        if (scan.token_result) {
            if (scan.saved_code)
                caxerpush(context, scan.saved_code, scan.saved_count, scan.saved);
            result = scan.token_result;
        }
    }
    return result;
}

// A text the report cannot rewrite (496 on the stack) may be one the database cannot take
// either: the database then names the fault in its own words instead.
uint32_t unparsed_text(ros_session *session, ca_context *context, ro_memory *memory, ros_description *d,
                       upi_logon_area *logon)
{
    int32_t cursor = 0, position = 0;
    ros_time_record timing{};
    timing.word1 = static_cast<uint32_t>(d->timing);
    StatementScan alone(context, memory);
    const ca_error_entry *top = caxerget(context, -1);
    // Noted before the parse, because parse_statement changes the stack and the entry on top may
    // then be another one.
    const bool pushed = top && top->code == RO_MSG_NOPARSE;
    // Tries the text before the rewrite, as d->substituted is what the report author's text
    // amounts to. The cursor is a local one, so the statement's own cursor is not touched.
    const uint32_t rc = parse_statement(session, context, memory, d->substituted, logon, &cursor, &position, &timing,
                                        d->server_kind, alone);
    if (rc == ROS_MSG_DATABASE) {
        const ca_error_entry *said = caxerget(context, -1);
        if (pushed && said && said->code != RO_MSG_NOPARSE) {
            // The database's message stands on top; the rewrite's goes from beneath it.
            const uint32_t code = said->code;
            // The message's texts are copied before the entry is popped, since they are needed for
            // pushing it again after the rewrite's entry is gone.
            std::vector<std::string> texts;
            for (int32_t i = 0; i < said->nparams; ++i)
                texts.emplace_back(said->params[i] ? said->params[i] : "");
            caxerpop(context);
            const ca_error_entry *below = caxerget(context, -1);
            if (below && below->code == RO_MSG_NOPARSE)
                caxerpop(context);
            std::vector<const char *> params;
            for (const std::string &t : texts)
                params.push_back(t.c_str());
            caxerpush(context, code, static_cast<int32_t>(params.size()), params.data());
        }
        return rc;
    }
    // The database accepts the text, so just the report's rewrite fails on it. The trial cursor is
    // closed and the rewrite's message and code stand.
    if (rc == 0)
        close_cursor(session, context, d, logon, cursor, d->substituted);
    return RO_MSG_NOPARSE;
}

}  // namespace

extern "C" {

uint32_t ropars(ros_session *session, ca_context *context, ro_memory *memory, const char *text,
                upi_logon_area *logon, int32_t *cursor, int32_t *error_position,
                ros_time_record *timing, int32_t server_kind)
{
    // The scan lives for this one call. On success the cursor is left open and is the caller's to
    // close.
    StatementScan scan(context, memory);
    return parse_statement(session, context, memory, text, logon, cursor, error_position, timing, server_kind,
                           scan);
}

uint32_t rosdum(ros_session *session, ca_context *context, ro_memory *, const char *name,
                int32_t external_type, upi_logon_area *logon, int32_t cursor,
                ros_time_record *timing, int32_t *database_code)
{
    // Placeholder values live as long as the process: the interface reads a bound value at
    // execute time, which may come before the caller binds the real one.
    static const char empty[1] = {0};
    static const unsigned char date[7] = {19, 60, 11, 13, 21, 10, 0};
    static const unsigned char zero_byte[1] = {0};
    // Built once, at the first call. The zero is encoded by core_number_from_int32 at run time, so
    // its bytes and length match what the number routines expect.
    static const struct Zero {
        uint8_t bytes[UPI_NUMBER_SIZE];
        size_t length;
        Zero() : bytes{}, length(0) { core_number_from_int32(0, bytes, &length); }
    } number_zero;
    const void *value;
    int length, type;
    switch (external_type) {
    case 1: case 9: case 96: case 97: case 105:
        value = empty, length = 0, type = UPI_STRING;
        break;
    case 2:
        value = number_zero.bytes, length = static_cast<int>(number_zero.length), type = UPI_NUMBER;
        break;
    case 12:
        value = date, length = 7, type = UPI_DATE;
        break;
    // Types without a placeholder of their own get one zero byte, bound under the external type
    // itself.
    default:
        value = zero_byte, length = 1, type = external_type;
        break;
    }
    bool timed = timing && timing->word1;
    Stopwatch watch(timed);
    int rc = upibrv(logon, cursor, name, -1, value, length, type, nullptr, nullptr, -1, -1);
    if (timed)
        timing->times[ROS_T_BIND] += watch.elapsed();
    *database_code = rc;
    // The error goes to roioer while the function still returns 0, so a caller has to look at
    // database_code to learn that the bind failed.
    if (rc)
        roioer(session, context, rc, logon, "");
    return 0;
}

uint32_t roslex(ros_session *session, ros_statement *st, uint16_t column_count, ros_column **columns,
                ca_list *references)
{
    // Brings the statement to a parsed cursor for the current lexical values: substitute, compare
    // with the text parsed last, rewrite, parse. rosnew calls it for a new statement and rosbnd
    // before each bind, where an unchanged text ends it early.
    if (!st || !st->description || !st->options || !st->fetch)
        return st ? fail(st->context, RO_ERR_MISSING) : RO_ERR_MISSING;
    ca_context *context = st->context;
    ro_memory *memory = st->memory;
    ros_description *d = st->description;
    ros_options *o = st->options;

    char *text = nullptr;
    // A text without lexical references comes out the same each time, so a copy of the last text
    // will do, or of the statement's text at the first call. Otherwise the references are filled
    // in again from their current values.
    if (d->no_substitution) {
        text = copy_text(context, d->substituted ? d->substituted : d->text);
        if (!text)
            return RO_ERR_NOMEM;
    } else if (uint32_t rc = roselx(session, context, memory, d->lexical, &text)) {
        release(context, memory, text);
        return rc;
    }
    if (!text)
        return fail(context, ROS_MSG_NO_TEXT);
    bool unchanged = d->substituted && std::strlen(d->substituted) == std::strlen(text) &&
                     std::strcmp(d->substituted, text) == 0;
    // Same text and the cursor still open: the existing parse is reused. Without the parsed test a
    // statement closed by ymoscls would be bound on a closed cursor.
    if (unchanged && d->parsed) {
        release(context, memory, text);
        return 0;
    }
    release(context, memory, d->substituted);
    d->substituted = text;
    // The old cursor has to go before the parse below stores a new number in d->cursor, or it
    // could no longer be closed. The executed text is still kept at this point, because the close
    // passes it on with an error.
    if (uint32_t rc = ymoscls(session, st))
        return rc;

    // The substituted text is scanned once: a parse of the text as written hands its scan
    // (the tokens and where the terminator stands) to the tree parse of the rewrite and to
    // the final parse when the executed text is that same text.
    StatementScan scan(context, memory);
    // Parses the text as written on a temporary cursor, so that the database's errors refer to
    // that text and not to the rewritten one. The cursor is closed again at once.
    if (o->column_flags & ROS_COL_PARSE_FIRST) {
        scan.keep_tokens = true;
        int32_t cursor = 0, position = 0;
        ros_time_record timing{};
        timing.word1 = static_cast<uint32_t>(d->timing);
        if (uint32_t rc = parse_statement(session, context, memory, d->substituted, o->logon, &cursor, &position,
                                          &timing, d->server_kind, scan))
            return rc;
        if (uint32_t rc = close_cursor(session, context, d, o->logon, cursor, d->substituted))
            return rc;
    }

    release(context, memory, d->executed);
    d->executed = nullptr;
    // Dialects 1 and 2 are passed through and the others become 0. The kept tokens serve just when
    // the earlier scan used the same dialect; it took its dialect from the server kind, which may
    // differ from the dialect option.
    int32_t tree_dialect = d->dialect == 1 || d->dialect == 2 ? d->dialect : 0;
    ca_token_stream *tokens = scan.done && scan.dialect == tree_dialect ? scan.tokens : nullptr;
    if (uint32_t rc = insert_conditions(session, context, memory, o->logon, d, o->condition_count,
                                        o->condition_count ? o->conditions : nullptr, column_count, columns,
                                        (o->flags & ROS_OPT_COLUMN_FLAGS) ? o->column_flags : 0, references,
                                        tokens)) {
        // With the parse-first flag the database has already accepted the text, so asking it again
        // would bring nothing new.
        if (rc == RO_MSG_NOPARSE && !(o->column_flags & ROS_COL_PARSE_FIRST))
            return unparsed_text(session, context, memory, d, o->logon);
        return rc;
    }
    if (!d->executed)
        return fail(context, RO_ERR_NONODE);

    ros_time_record timing{};
    timing.word1 = static_cast<uint32_t>(d->timing);
    int32_t position = 0;
    StatementScan rewritten(context, memory);
    // The first scan is handed over just when the rewrite changed nothing. A scan of another text
    // would make the server parse that text instead of the executed one.
    uint32_t rc = parse_statement(session, context, memory, d->executed, o->logon, &d->cursor, &position, &timing,
                                  d->server_kind, std::strcmp(d->executed, d->substituted) == 0 ? scan : rewritten);
    d->times[ROS_T_OPEN] += timing.times[ROS_T_OPEN];
    d->times[ROS_T_PARSE] += timing.times[ROS_T_PARSE];
    // After a database error no cursor is left open, so parsed must stay 0 or ymoscls would close
    // a cursor that is not there.
    if (rc == ROS_MSG_DATABASE)
        return rc;
    // Set even if rc holds the tokenizer's code: the cursor is open in that case and has to be
    // closed later.
    d->parsed = 1;
    if (rc)
        return rc;
    *st->fetch = ros_fetch_state{};
    return 0;
}

uint32_t rosnew(ros_session *session, ca_context *context, ro_memory *memory,
                ca_property_list *properties, const char *text, ros_options *options,
                uint16_t column_count, ros_column **columns, ros_statement **out, int timing)
{
    *out = nullptr;
    if (!segment_manager(context))
        return fail(context, ROS_MSG_NO_SEGMENTS);
    if (!options || !text)
        return fail(context, RO_ERR_MISSING);
    auto *st = static_cast<ros_statement *>(allocate(context, sizeof(ros_statement)));
    if (!st)
        return RO_ERR_NOMEM;
    st->context = context;
    st->memory = memory;
    st->options = options;
    st->properties = properties;
    st->description = static_cast<ros_description *>(allocate(context, sizeof(ros_description)));
    st->fetch = static_cast<ros_fetch_state *>(allocate(context, sizeof(ros_fetch_state)));
    ca_list *references = nullptr;
    bool narrow = false;
    uint32_t rc = 0;
    // The exit for every return once the statement exists. On an error it releases all that was
    // made, columns included if the caller passed none. A narrow column is just a warning: the
    // statement is handed out and ROS_MSG_NARROW returned, so a caller must not take each non-zero
    // result for a failure.
    auto finish = [&](uint32_t code) {
        free_references(context, memory, references);
        if (code) {
            release_statement(session, st, columns == nullptr);
            return code;
        }
        *out = st;
        return narrow ? uint32_t(ROS_MSG_NARROW) : 0u;
    };
    if (!st->description || !st->fetch)
        return finish(RO_ERR_NOMEM);
    ros_description *d = st->description;
    // A flag bit in the options tells whether the caller set a field; without it a default is
    // used. Server kind 1 and dialect 3 stand for not yet known and are replaced below once the
    // server has answered.
    d->timing = timing;
    d->server_kind = (options->flags & ROS_OPT_SERVER_KIND) ? options->server_kind : 1;
    d->case_sensitive = (options->flags & ROS_OPT_CASE) ? options->case_sensitive : 0;
    d->dialect = (options->flags & ROS_OPT_DIALECT) ? options->dialect : 3;
    if (!(options->flags & ROS_OPT_COLUMN_FLAGS))
        options->column_flags = 0;
    if (!(options->flags & ROS_OPT_LONG_CHUNK))
        options->long_chunk = 10240;
    if (!(options->flags & ROS_OPT_MAX_ROWS))
        options->max_rows = kNoLimit;

    if (!options->logon) {
        options->server_kind = 1;
        if (!options->connect)
            return finish(fail(context, RO_ERR_MISSING));
        int32_t code = 0;
        if ((rc = rolgxin(session, context, options->connect, &code, &options->logon, &d->times[ROS_T_LOGON],
                          timing)))
            return finish(rc);
        // Remembered so that rofree logs off a connection made here and leaves alone one the
        // caller brought.
        st->own_logon = 1;
    }
    ros_server_info info{};
    if ((rc = rosdtatt(session, context, options->logon, nullptr, 0, &info, timing, &d->times[ROS_T_LOGON])))
        return finish(rc);
    // The server's answer also replaces an explicit kind of 0 or 1. Other values the caller set
    // are kept, so it can have the server treated as another kind.
    if (!(options->flags & ROS_OPT_SERVER_KIND) || options->server_kind == 0 || options->server_kind == 1)
        options->server_kind = d->server_kind = info.kind;
    if (!(options->flags & ROS_OPT_DIALECT) || options->dialect == 3)
        options->dialect = d->dialect = info.dialect;
    if (!(options->flags & ROS_OPT_CASE))
        options->case_sensitive = d->case_sensitive = static_cast<uint8_t>(info.case_sensitive);
    Stopwatch area_watch(timing != 0);
    // Kept in the options because rosnxt reads the rows-processed count from it after each fetch.
    options->error_area = upiera(options->logon);
    add_time(d, ROS_T_ERROR_AREA, area_watch);

    if (!(d->text = copy_text(context, text)))
        return finish(RO_ERR_NOMEM);
    if ((options->flags & ROS_OPT_ORDER_BY) && options->order_by && !(d->order_by = copy_text(context, options->order_by)))
        return finish(RO_ERR_NOMEM);
    if ((rc = rosglx(session, context, memory, d->text, properties, &d->lexical)))
        return finish(rc);
    // Assumes no references until a piece of that kind is found; roslex then skips the
    // substitution for the statement's whole life.
    d->no_substitution = 1;
    for (int32_t i = 0; i < calpnitems(context, d->lexical); i++)
        if (reinterpret_cast<ros_lexical_piece *>(calpitem(context, d->lexical, i))->kind == ROS_PIECE_REFERENCE)
            d->no_substitution = 0;
    if (!(references = calpcreate(context, 0, nullptr)))
        return finish(caxercode(context));
    if ((rc = roslex(session, st, column_count, columns, references)))
        return finish(rc);
    if ((rc = build_columns(session, st, column_count, columns, references, &narrow)))
        return finish(rc);
    free_references(context, memory, references);
    // Cleared because finish releases the references again on its way out.
    references = nullptr;
    return finish(0);
}

uint32_t rosbnd(ros_session *session, ros_statement *st)
{
    // Lexical values may have changed since the last bind, in which case the text is parsed anew
    // on a new cursor. The bind names and columns are not looked up again and stay those found by
    // rosnew.
    if (uint32_t rc = roslex(session, st, 0, nullptr, nullptr))
        return rc;
    ros_description *d = st->description;
    ros_options *o = st->options;
    for (uint16_t i = 0; i < d->bind_count; i++) {
        ros_column *v = d->bind_values[i];
        if (!v || !v->value)
            return fail(st->context, RO_ERR_MISSING);
        int type = v->type == ROS_TYPE_CHAR || v->type == ROS_TYPE_LONG ? int(UPI_STRING) : v->type;
        int length = static_cast<int>(v->value_length);
        // For DB2 a value of a type other than character or long is not bound with length 0, so an
        // empty one goes as length 1.
        if (length == 0 && v->type != ROS_TYPE_CHAR && v->type != ROS_TYPE_LONG && d->server_kind == ROS_KIND_DB2)
            length = 1;
        Stopwatch watch(d->timing != 0);
        // The interface is given the address of this indicator and of the column's value, and it
        // reads them at execute time. The indicator is therefore kept in the description and not
        // in a local variable. -1 stands for null.
        d->bind_indicators[i] = v->indicator ? -1 : 0;
        int rc = upibrv(o->logon, d->cursor, d->bind_names[i], -1, v->value, length, type, &d->bind_indicators[i],
                        nullptr, -1, -1);
        add_time(d, ROS_T_BIND, watch);
        if (rc)
            return database_error(session, st->context, rc, o->logon, d->executed);
    }
    // A new cursor knows nothing of the earlier defines. Phase 1 keeps the arrays and repeats just
    // the defines; phase 0 stays as it is, since the arrays are still to be made.
    if (st->define_phase == 2)
        st->define_phase = 1;
    *st->fetch = ros_fetch_state{};
    return 0;
}

uint32_t rosnxt(ros_session *session, ros_statement *st, int32_t *row)
{
    *row = -1;
    if (!st || !st->options)
        return st ? fail(st->context, RO_ERR_MISSING) : RO_ERR_MISSING;
    ros_options *o = st->options;
    // A limit of 0 is answered with row -1 before anything is executed.
    if (o->max_rows == 0)
        return 0;
    ros_fetch_state *f = st->fetch;
    ros_description *d = st->description;
    ca_context *context = st->context;
    if (!f || !d)
        return fail(context, RO_ERR_MISSING);
    // Both phases can pass in one call: the first makes the arrays and sets phase 1, which the
    // next test then picks up. Later calls skip both.
    if (st->define_phase == 0)
        if (uint32_t rc = make_fetch_arrays(st))
            return rc;
    if (st->define_phase == 1)
        if (uint32_t rc = define_columns(session, st))
            return rc;

    if (f->state == ROS_FETCH_NOT_EXECUTED) {
        ros_call_request request{};
        request.operation = ROS_OP_EXECUTE;
        request.logon = o->logon;
        request.cursor = d->cursor;
        int32_t code = 0, cancel = 0;
        if (uint32_t rc = rosnbupi(session, context, d, &request, &code, &cancel))
            return rc;
        if (cancel == 2)
            return fail(context, ROS_MSG_CANCELLED);
        if (code) {
            // Later calls then give row -1 and do not execute again, until rosbnd resets the
            // state.
            f->state = ROS_FETCH_NOTHING;
            return database_error(session, context, code, o->logon, d->executed);
        }
        if (uint32_t rc = fetch_batch(session, st, &code))
            return rc;
        // The count runs over all fetches since the execute, so after the first one it is also the
        // size of the batch.
        uint32_t processed = static_cast<uint32_t>(o->error_area->rows_processed);
        if (code == 0) {
            f->state = ROS_FETCH_MORE;
        } else if (code == UPI_NO_DATA) {
            f->state = processed > 0 ? ROS_FETCH_LAST_BATCH : ROS_FETCH_NOTHING;
        } else {
            f->state = ROS_FETCH_NOTHING;
            return database_error(session, context, code, o->logon, d->executed);
        }
        f->rows_fetched = f->batch_rows = processed;
        f->next_row = 0;
        if (uint32_t rc = check_limit(session, st))
            return rc;
    }

    // The batch is used up. If the last one was full there may be more rows and another is
    // fetched; after the last batch the result ends here.
    if (f->next_row >= f->batch_rows) {
        if (f->state == ROS_FETCH_MORE) {
            // A full batch counts just up to the row limit: with max_rows 10, arrays of 4 and 8
            // rows so far, n is 2, which brings the total to 10 for check_limit to notice.
            uint32_t n = o->array_size;
            if (o->max_rows - f->rows_fetched < n)
                n = o->max_rows - f->rows_fetched;
            int32_t code = 0;
            if (uint32_t rc = fetch_batch(session, st, &code))
                return rc;
            if (code == UPI_NO_DATA) {
                // The fetch came up short, so the number of new rows is the running total less
                // those seen before: 23 processed with 20 fetched earlier gives a last batch of 3.
                // If nothing is left the result is at its end.
                n = static_cast<uint32_t>(o->error_area->rows_processed) - f->rows_fetched;
                f->state = n == 0 ? ROS_FETCH_END : ROS_FETCH_LAST_BATCH;
            } else if (code != 0) {
                return database_error(session, context, code, o->logon, d->executed);
            }
            f->next_row = 0;
            f->batch_rows = n;
            f->rows_fetched += n;
            if (uint32_t rc = check_limit(session, st))
                return rc;
        } else if (f->state != ROS_FETCH_NOTHING && f->state != ROS_FETCH_FINISHED) {
            f->state = ROS_FETCH_END;
        }
    }

    if (f->state == ROS_FETCH_MORE || f->state == ROS_FETCH_LAST_BATCH) {
        // next_row moves on after the row was delivered, so a failed delivery leaves it pointing
        // at the same row. The row number reported below counts from 1 over the whole result: 23
        // rows fetched, a batch of 3 and its first row delivered give 23 - 3 + 1 = 21.
        if (f->next_row < f->batch_rows) {
            if (uint32_t rc = deliver_row(session, st, f->next_row))
                return rc;
            f->next_row++;
        }
    }
    // The end state lasts for the rest of this call only. The call that finds the end returns row
    // -1, and so do those after it.
    if (f->state == ROS_FETCH_END)
        f->state = ROS_FETCH_FINISHED;
    else if (f->state != ROS_FETCH_NOTHING && f->state != ROS_FETCH_FINISHED)
        *row = static_cast<int32_t>(f->rows_fetched - f->batch_rows + f->next_row);
    return 0;
}

uint32_t roskep(void *, ros_statement *st)
{
    // Puts the last row back by stepping next_row down, so the next rosnxt delivers it again from
    // the fetch arrays.
    ros_fetch_state *f = st->fetch;
    switch (f->state) {
    case ROS_FETCH_MORE:
    case ROS_FETCH_LAST_BATCH:
        // Works within the current batch alone: once a new one has been fetched the arrays no
        // longer hold the rows before it. At the start of a batch there is thus nothing to step
        // back to.
        if (f->next_row > 0) {
            f->next_row--;
            return 0;
        }
        return fail(st->context, ROS_MSG_NO_ROW_BACK);
    case ROS_FETCH_NOT_EXECUTED:
    case ROS_FETCH_NOTHING:
        return f->next_row > 0 ? fail(st->context, ROS_MSG_NO_ROW_BACK) : 0;
    default:
        return fail(st->context, ROS_MSG_NO_ROW_BACK);
    }
}

uint32_t rossmr(void *, ros_statement *st, uint32_t max_rows)
{
    // The limit goes into the array size when the arrays are made, so it may change just until the
    // first rosnxt has made them.
    if (st->define_phase != 0)
        return fail(st->context, ROS_MSG_MAX_ROWS);
    st->options->max_rows = max_rows;
    return 0;
}

uint32_t rosget(void *, ros_statement *st, ros_get_request *request)
{
    // Hands out the statement's own column array and not a copy, so it must not be used after
    // rofree. Fields whose bit is not set in the mask are left as they were.
    if (request->mask & 0x2)
        request->columns = st->description->columns;
    if (request->mask & 0x4)
        request->count = st->description->select_count;
    if (request->mask & 0x8)
        request->max_rows = st->options->max_rows;
    return 0;
}

uint32_t ymoscls(ros_session *session, ros_statement *st)
{
    ros_description *d = st->description;
    if (!d->parsed)
        return 0;
    // Cleared before the close, so a close that fails is not tried a second time by
    // release_statement or a later call. Calling this twice is harmless, as the second call
    // returns 0.
    d->parsed = 0;
    return close_cursor(session, st->context, d, st->options->logon, d->cursor, d->executed);
}

uint32_t rofree(ros_session *session, ros_statement *st, uint8_t free_columns, ros_time_record *statistics)
{
    if (!st || !st->options)
        return st ? fail(st->context, RO_ERR_MISSING) : RO_ERR_MISSING;
    ca_context *context = st->context;
    ro_memory *memory = st->memory;
    // A failed close is remembered but does not stop the cleanup.
    uint32_t result = st->description ? ymoscls(session, st) : 0;
    if (!segment_manager(context))
        return fail(context, ROS_MSG_NO_SEGMENTS);
    // Stands after the close, so that its time is in the figures, and before the release of the
    // description that holds them.
    if (st->description && st->description->timing && statistics)
        report_times(st->description, statistics);
    // The options and the logon mark are taken out first, because st no longer exists after
    // release_statement.
    ros_options *o = st->options;
    bool own_logon = st->own_logon;
    // A non-zero free_columns releases the column records too, even those the caller supplied to
    // rosnew.
    release_statement(session, st, free_columns != 0);
    release(context, memory, o->connect);
    if (own_logon) {
        int32_t code = 0;
        // The first failure is the one reported: an error in the logoff does not replace one from
        // closing the cursor.
        if (uint32_t rc = rolgxou(session, context, o->logon, nullptr, &code))
            result = result ? result : rc;
    }
    for (uint16_t i = 0; o->conditions && i < o->condition_count; i++) {
        free_text_list(context, memory, o->conditions[i].columns);
        release(context, memory, o->conditions[i].parameter);
    }
    release(context, memory, o->conditions);
    release(context, memory, o->order_by);
    // The options record and the texts and conditions in it are released as well, so they must
    // come from the same memory record, and the caller must not touch them after this call.
    release(context, memory, o);
    return result;
}

}  // extern "C"
