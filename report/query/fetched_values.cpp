// Fetched values: the query manager's value types and the mapping of the database's external
// types onto them, the slot width of the fetch arrays, storing and reading a column's current
// value (a buffer, or a memory segment for big and long values), nulls, and the one-row fetch
// that reads long values piece by piece straight into their segments.
//
// Entry points: rosotm, qm_array_stride, roscvput, roscvget, rosnul, qm_fetch_long_row.
#include <cstring>

#include "db.h"
#include "mm_segment.h"
#include "qm_internal.h"

using namespace qm;

namespace {

// The result can be null, so callers test it before they touch a segment.
ut_context *segments_of(ca_context *context)
{
    return static_cast<ut_context *>(segment_manager(context));
}

bool is_long(uint8_t type)
{
    return type == ROS_TYPE_LONG || type == ROS_TYPE_LONG_RAW;
}

}  // namespace

extern "C" {

// Sets only the column's type and returns 0 for any input.
uint32_t rosotm(ros_session *, ca_context *, int32_t external_type, ros_column *column)
{
    switch (external_type) {
    case 2: case 3: case 4: case 6: case 7: case 68: case 91:
        column->type = ROS_TYPE_NUMBER;
        break;
    case 8: case 94:
        column->type = ROS_TYPE_LONG;
        break;
    case 12:
        column->type = ROS_TYPE_DATE;
        break;
    case 15: case 23:
        column->type = ROS_TYPE_RAW;
        break;
    case 24: case 95:
        column->type = ROS_TYPE_LONG_RAW;
        break;
    // A code not listed above is treated as character data, so an unfamiliar type is not an error.
    default:
        column->type = ROS_TYPE_CHAR;
        break;
    }
    return 0;
}

// Gives the bytes one value takes in a fetch array. A character column of width 10 gets 10 * 4 + 1
// = 41.
uint32_t qm_array_stride(const ros_column *column, const ros_description *description,
                         const ros_options *options)
{
    // A long column's slot holds one piece, not the whole value: width 100000 with a chunk of
    // 32768 gives 32768. qm_fetch_long_row asks for pieces no larger than this, so the two must
    // agree.
    if (is_long(column->type) && description->has_long)
        return column->width < options->long_chunk ? column->width : options->long_chunk;
    return qm_byte_width(column) + 1;
}

// The largest width multiplied is 16382, giving 65528, which stays below 0xFFFF even with the byte
// qm_array_stride adds. Wider character columns and other types return their width unchanged.
uint32_t qm_byte_width(const ros_column *column)
{
    // A character column's width counts characters; the databases hand them over in UTF-8,
    // up to four bytes each.
    if (column->type == ROS_TYPE_CHAR && column->width < 0xFFFF / 4)
        return column->width * 4;
    return column->width;
}

// Returns how many bytes the first `count` characters take, never more than `length`. For the
// bytes 61 C3 A9 62 and a count of 2 it steps by 1, then 2, and returns 3.
uint32_t qm_first_chars(const unsigned char *text, uint32_t length, uint32_t count)
{
    // Every character takes at least one byte, so a text no longer than the count is whole.
    if (length <= count)
        return length;
    uint32_t at = 0;
    for (uint32_t n = 0; n < count && at < length; ++n) {
        // A well-formed UTF-8 character is one character, any other byte one of its own.
        const unsigned char lead = text[at];
        uint32_t bytes = lead >= 0xC2 && lead <= 0xDF ? 2 : lead >= 0xE0 && lead <= 0xEF ? 3 : lead >= 0xF0 && lead <= 0xF4 ? 4 : 1;
        // A character cut off by the end of the text counts byte by byte, which also keeps the
        // check below from reading past the end.
        if (at + bytes > length)
            bytes = 1;
        // Setting `bytes` to 1 ends this loop as well, leaving the lead byte to count alone.
        for (uint32_t k = 1; k < bytes; ++k)
            if ((text[at + k] & 0xC0) != 0x80)
                bytes = 1;
        at += bytes;
    }
    return at;
}

// On entry `*length` is the size of the source, on success the bytes stored without an added
// terminator. A null source stores a null value.
uint32_t roscvput(ros_session *, ca_context *context, ro_memory *memory, ros_column *column,
                  const void *source, uint32_t *length, int terminator)
{
    ut_context *ut = segments_of(context);
    if (!ut)
        return fail(context, ROS_MSG_NO_SEGMENTS);
    bool add_terminator = terminator && (column->type == ROS_TYPE_CHAR || column->type == ROS_TYPE_LONG);
    // Without an added terminator the source may bring its own, so that many bytes are allowed
    // beyond the width. The sum is 64-bit so that a very large width cannot wrap.
    uint64_t limit = terminator ? column->width : uint64_t(column->width) + terminator_length(column->type);
    // A longer source is cut to the limit without an error; the caller learns of it from
    // `*length`.
    uint32_t n = source ? static_cast<uint32_t>(*length < limit ? *length : limit) : 0;
    uint32_t t = add_terminator ? 1 : 0;
    static const unsigned char zero = 0;
    if (column->in_segment) {
        auto *segment = static_cast<mmmm_segment *>(column->value);
        if (column->capacity < n + t) {
            if (mmmmsr(ut, segment, n + t) != 0)
                return fail(context, RO_ERR_GROW);
            // Capacity is recorded only after the segment has grown, so a failed call leaves the
            // column's fields as they were.
            column->capacity = n + t;
        }
        if (n)
            mmmmss(ut, segment, source, 0, n);
        if (t)
            mmmmss(ut, segment, &zero, n, 1);
    } else {
        // The buffer must exist already, even to store a null; only its growth is handled here.
        if (!column->value)
            return fail(context, RO_ERR_MISSING);
        if (column->capacity < n + t) {
            void *grown = memory && memory->resize ? memory->resize(column->value, n + t) : nullptr;
            if (!grown)
                return fail(context, RO_ERR_GROW);
            // Resizing may move the block, so the new pointer is stored before anything is copied.
            column->value = grown;
            column->capacity = n + t;
        }
        auto *buffer = static_cast<unsigned char *>(column->value);
        if (n)
            std::memcpy(buffer, source, n);
        if (t)
            buffer[n] = 0;
    }
    // An empty value counts as null, marked by 255.
    column->indicator = n == 0 ? 255 : 0;
    // The stored length includes the added terminator: "abc" gives 4 here and 3 in `*length`.
    column->value_length = n + t;
    *length = n;
    return 0;
}

// `*length` brings the room at the destination and returns the bytes written. A value that does
// not fit is cut and the call still returns 0.
uint32_t roscvget(void *, ca_context *context, void *, const ros_column *column, void *destination,
                  uint32_t *length, int terminator)
{
    uint32_t b = terminator_length(column->type);
    uint32_t c = column->value_length;
    uint32_t d = *length;
    bool plain = b == 0 || !terminator;
    bool truncated = false;
    if (d < c) {
        truncated = true;
        // A destination too small for the terminator itself receives nothing.
        c = plain ? d : (d >= b ? d - b : 0);
    } else if (plain && c >= b) {
        // The caller wants no terminator, so it is left off: a stored length of 4 with a one-byte
        // terminator copies 3.
        c -= b;
    }
    if (column->in_segment) {
        ut_context *ut = segments_of(context);
        if (!ut) {
            *length = c;
            return fail(context, ROS_MSG_NO_SEGMENTS);
        }
        if (c)
            mmmmsg(ut, static_cast<mmmm_segment *>(column->value), destination, 0, c);
    } else {
        if (!column->value) {
            *length = c;
            return fail(context, RO_ERR_NONODE);
        }
        if (c)
            std::memcpy(destination, column->value, c);
    }
    // The cut lost the stored terminator, so a new one goes into the room kept for it. With room
    // for 3, "abc" becomes "ab" and a zero byte.
    if (!plain && truncated && d >= b) {
        std::memset(static_cast<unsigned char *>(destination) + c, 0, b);
        c += b;
    }
    *length = c;
    return 0;
}

// Stores the column's default, or a null when the default length is 0.
uint32_t rosnul(ros_session *session, ca_context *context, ro_memory *memory, ros_column *column)
{
    uint32_t length = 0;
    if (column->default_length == 0)
        return roscvput(session, context, memory, column, nullptr, &length, 1);
    if (!column->default_value)
        return fail(context, RO_ERR_MISSING);
    length = column->default_length;
    // No terminator is added, so the default must carry its own: roscvget later takes those bytes
    // off the stored length.
    return roscvput(session, context, memory, column, column->default_value, &length, 0);
}

// Fetches one row, then completes its long columns one after another, using slot 0 of each
// column's arrays.
uint32_t qm_fetch_long_row(ros_session *session, ros_statement *statement, ros_fetch_state *,
                           ros_description *description, ros_options *options,
                           int32_t *database_code)
{
    ca_context *context = statement->context;
    ut_context *ut = segments_of(context);
    if (!ut)
        return fail(context, ROS_MSG_NO_SEGMENTS);
    upi_logon_area *logon = options->logon;
    ros_call_request request{};
    request.operation = ROS_OP_FETCH_ONE;
    request.logon = logon;
    request.cursor = description->cursor;
    int32_t cancel = 0;
    if (uint32_t rc = rosnbupi(session, context, description, &request, database_code, &cancel))
        return rc;
    if (cancel == 2)
        return fail(context, ROS_MSG_CANCELLED);
    int32_t fetched = *database_code;
    // With no row or no long columns there is nothing to move, and the caller reads the outcome
    // from the database code.
    if (upiera(logon)->rows_processed == 0 || !description->long_columns)
        return 0;
    static const unsigned char zero = 0;
    int32_t count = calpnitems(context, description->long_columns);
    for (int32_t i = 0; i < count; i++) {
        auto *column = reinterpret_cast<ros_column *>(calpitem(context, description->long_columns, i));
        // A null is settled before the segment check, so its segment is neither needed nor
        // changed.
        if (column->return_codes[0] == UPI_NULL_NO_INDICATOR) {
            column->indicator = 255;
            column->value_length = 0;
            continue;
        }
        if (!column->in_segment)
            return fail(context, ROS_MSG_LONG_SEGMENT);
        auto *segment = static_cast<mmmm_segment *>(column->value);
        uint32_t n = column->returned_lengths[0] < column->width ? column->returned_lengths[0] : column->width;
        // The extra byte is room for the terminator written at the end.
        if (column->capacity < n + 1) {
            if (mmmmsr(ut, segment, n + 1) != 0)
                return fail(context, RO_ERR_GROW);
            column->capacity = n + 1;
        }
        if (n)
            mmmmss(ut, segment, column->fetch_array, 0, n);
        column->value_length = n;
        if (column->fetch_indicators[0] != 0) {
            // The value did not fit its slot: the rest comes in pieces of at most the long
            // chunk, each read into the slot and appended to the segment.
            while (column->value_length < column->width) {
                // For a width of 100000 and a chunk of 32768, a full first slot is followed by
                // pieces of 32768, 32768 and 1696.
                uint32_t left = column->width - column->value_length;
                uint32_t piece = left < options->long_chunk ? left : options->long_chunk;
                if (column->capacity < column->value_length + 1 + piece) {
                    if (mmmmsr(ut, segment, column->value_length + 1 + piece) != 0)
                        return fail(context, RO_ERR_GROW);
                    column->capacity = column->value_length + 1 + piece;
                }
                int got = 0;
                ros_call_request pr{};
                pr.operation = ROS_OP_FETCH_PIECE;
                pr.logon = logon;
                pr.cursor = description->cursor;
                pr.args[0] = column->position;
                pr.args[1] = reinterpret_cast<uintptr_t>(column->fetch_array);
                pr.args[2] = piece;
                pr.args[3] = column->type;
                pr.args[4] = reinterpret_cast<uintptr_t>(&got);
                pr.args[5] = column->value_length;
                int32_t piece_code = 0;
                if (uint32_t rc = rosnbupi(session, context, description, &pr, &piece_code, &cancel))
                    return rc;
                if (cancel == 2)
                    return fail(context, ROS_MSG_CANCELLED);
                // Stopping on an empty piece matters because the loop would otherwise make no
                // progress. What has arrived so far is kept.
                if (piece_code != 0 || got <= 0)
                    break;
                mmmmss(ut, segment, column->fetch_array, column->value_length, static_cast<uint32_t>(got));
                column->value_length += static_cast<uint32_t>(got);
            }
        }
        // Only the character type is terminated, and its length counts that byte, as in roscvput.
        if (column->type == ROS_TYPE_LONG) {
            mmmmss(ut, segment, &zero, column->value_length, 1);
            column->value_length += 1;
        }
        column->indicator = 0;
    }
    *database_code = fetched;
    return 0;
}

}  // extern "C"
