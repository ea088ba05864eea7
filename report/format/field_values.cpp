// The text of a field's column value as text segments: numbers through the field's mask (or
// the default format), dates through its date mask, character values split at line feeds into
// one segment per line (a long value's lines each at most 65535 bytes), a null value as one
// empty segment. Each segment has one run in the field's font. A value the field's format
// trigger supplied stands in for the column's.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "format.h"
#include "format_internal.h"
#include "query_files.h"
#include "run_model.h"

namespace {

// The segments of a value's lines, made from the text in place: `cut` hands each line (its
// text and length) to the function it is given, in order, and is asked twice, once to size
// the lines and once to make them. At most 65535 lines are kept. The array, the run lists and
// the texts are one block, so a value is one allocation, freed whole with its array. The
// field's last value comes in *segments (emptied, *room the bytes of its block): a value that
// fits in that block is made there, as a field's values mostly are from record to record.
template <class Cut>
uint32_t make_segments(run_context *rc, const fmt_lobj *field, Cut &&cut, txt_segment **segments, uint32_t *room,
                       uint16_t *count)
{
    size_t lines = 0, runs = 0, bytes = 0;
    cut([&](const char *, size_t length) {
        if (lines == UINT16_MAX)
            return;
        ++lines;
        runs += txt_segment_run_room(length);
        bytes += length + 1;
    });
    const size_t head = lines * sizeof(txt_segment) + runs * sizeof(txt_run);
    auto *block = reinterpret_cast<unsigned char *>(*segments);
    if (!block || head + bytes > *room) {
        fmt_free(rc, block);
        *segments = nullptr;
        *room = 0;
        // Some room over, so that the next record's slightly longer value fits too.
        const size_t size = (head + bytes + 31) & ~size_t(31);
        if (size > UINT32_MAX)
            return FMT_ERR_ALLOC;
        block = static_cast<unsigned char *>(fmt_alloc(rc, size));
        if (!block)
            return FMT_ERR_ALLOC;
        *room = static_cast<uint32_t>(size);
    }
    auto *made = reinterpret_cast<txt_segment *>(block);
    auto *run_room = reinterpret_cast<txt_run *>(block + lines * sizeof(txt_segment));
    char *text_room = reinterpret_cast<char *>(block + head);
    size_t i = 0;
    cut([&](const char *text, size_t length) {
        if (i == lines)
            return;
        txt_segment_place(rc, &made[i++], text, length, field->font, text_room, run_room);
        run_room += txt_segment_run_room(length);
        text_room += length + 1;
    });
    *segments = made;
    *count = static_cast<uint16_t>(lines);
    return 0;
}

// The one segment of a value that is one line.
uint32_t one_segment(run_context *rc, const fmt_lobj *field, const char *text, size_t length,
                     txt_segment **segments, uint32_t *room, uint16_t *count)
{
    return make_segments(rc, field, [&](auto &&line) { line(text, length); }, segments, room, count);
}

// A number's one line, through the field's mask or the default format.
uint32_t fldval_number_segment(run_context *rc, const fmt_lobj *field, const uint8_t *value, size_t length,
                               uint32_t width, uint32_t maximum_length, txt_segment **segments,
                               uint32_t *room, uint16_t *count)
{
    // Written in the run's number text when there is a run, else in a buffer of its own.
    fmt_state *state = fmt_current_state(rc);
    char *own = nullptr;
    uint32_t own_capacity = 0;
    char *&buffer = state ? state->number_text : own;
    uint32_t &capacity = state ? state->number_capacity : own_capacity;
    uint32_t status;
    const uint16_t w = static_cast<uint16_t>(width > UINT16_MAX ? UINT16_MAX : width);
    const uint16_t m = static_cast<uint16_t>(maximum_length > UINT16_MAX ? UINT16_MAX : maximum_length);
    if (field->mask)
        status = fmask_format_value(rc, value, static_cast<uint16_t>(length), w, m, field->mask, &capacity, &buffer);
    else
        status = fmask_format_number(rc, value, static_cast<uint16_t>(length), w, m, &capacity, &buffer);
    if (!status)
        status = one_segment(rc, field, buffer ? buffer : "", buffer ? std::strlen(buffer) : 0, segments, room,
                             count);
    fmt_free(rc, own);
    return status;
}

// A date's one line through the field's date mask; none for a value too short to be a date.
uint32_t fldval_date_segment(run_context *rc, const fmt_lobj *field, const uint8_t *value, size_t length,
                             txt_segment **segments, uint32_t *room, uint16_t *count)
{
    if (length < 7)
        return 0;
    char out[256];
    int32_t done = 0;
    if (uint32_t status = fmask_format_date(rc, value, field->date_mask, nullptr, out, &done))
        return status;
    return one_segment(rc, field, out, std::strlen(out), segments, room, count);
}

// A character value's lines, cut at line feeds (which belong to neither line) up to the first
// zero byte.
template <class Line>
void fldval_text_lines(const uint8_t *value, size_t length, uint16_t type, Line &&line)
{
    // The stored length of character values counts a terminator that is not shown.
    size_t shown = length;
    if ((type == 1 || type == 8) && shown && value[shown - 1] == 0)
        --shown;
    const char *text = reinterpret_cast<const char *>(value);
    size_t start = 0;
    for (size_t i = 0; i <= shown; ++i) {
        if (i == shown || text[i] == '\n' || text[i] == '\0') {
            line(text + start, i - start);
            start = i + 1;
            if (i < shown && text[i] == '\0')
                break;
        }
    }
}

uint32_t fldval_text_segments(run_context *rc, const fmt_lobj *field, const uint8_t *value, size_t length,
                              uint16_t type, txt_segment **segments, uint32_t *room, uint16_t *count)
{
    // Most values are one line: one look for a line feed or a terminator, which then ends the
    // only line the value has, rather than a walk of the lines to size them and another to make
    // them.
    size_t shown = length;
    if ((type == 1 || type == 8) && shown && value[shown - 1] == 0)
        --shown;
    size_t end = 0;
    while (end < shown && value[end] != '\n' && value[end] != '\0')
        ++end;
    if (end == shown || value[end] == '\0')
        return one_segment(rc, field, reinterpret_cast<const char *>(value), end, segments, room, count);
    return make_segments(
        rc, field, [&](auto &&line) { fldval_text_lines(value, length, type, line); }, segments, room, count);
}

// A long value's lines, read in pieces of at most 65535 bytes from where the last line ended:
// a line ends at a line feed (which belongs to neither line); a piece with no line feed, or a
// zero byte, ends the value there, so a longer line is cut and the rest is not shown.
template <class Line>
void fldval_long_lines(const uint8_t *value, size_t length, uint16_t type, Line &&line)
{
    enum { PIECE = 65535 };
    size_t shown = length;
    if (type == 8 && shown && value[shown - 1] == 0)
        --shown;
    const char *text = reinterpret_cast<const char *>(value);
    for (size_t offset = 0;;) {
        const size_t piece = std::min<size_t>(shown - offset, PIECE);
        size_t end = offset;
        while (end < offset + piece && text[end] != '\n' && text[end] != '\0')
            ++end;
        line(text + offset, end - offset);
        if (end == offset + piece || text[end] == '\0')
            return;
        offset = end + 1;
    }
}

uint32_t fldval_long_segments(run_context *rc, const fmt_lobj *field, const uint8_t *value, size_t length,
                              uint16_t type, txt_segment **segments, uint32_t *room, uint16_t *count)
{
    return make_segments(
        rc, field, [&](auto &&line) { fldval_long_lines(value, length, type, line); }, segments, room, count);
}

// A null value's one empty line.
uint32_t fldval_empty_segment(run_context *rc, const fmt_lobj *field, txt_segment **segments, uint32_t *room,
                              uint16_t *count)
{
    return one_segment(rc, field, "", 0, segments, room, count);
}

// The text of the file a read-from-file value names, found along the search path and read up
// to its first 32767 bytes. 108 (pushed, argument 0 the name) when it is not found; any other
// failure as the reading gives it.
uint32_t fldval_file_text(run_context *rc, const uint8_t *value, size_t length, std::string &text)
{
    enum { MOST = 32767 };
    const char *start = reinterpret_cast<const char *>(value);
    const std::string name(start, strnlen(start, length));
    const int32_t status = rtm_read_text_file(rc, name.c_str(), text);
    if (status == 108)
        err_set_message_arg(rc, 0, name.c_str(), 1);
    if (status) {
        caxer0push(rc->ca, static_cast<uint32_t>(status));
        return static_cast<uint32_t>(status);
    }
    if (text.size() > MOST)
        text.resize(MOST);
    return 0;
}

} // namespace

uint32_t fldval_column_segments(run_context *rc, const fmt_lobj *field, uint32_t width,
                                uint32_t maximum_length, txt_segment **segments, uint32_t *room,
                                uint16_t *count, int32_t *has_value)
{
    // The last value's segments give up what they hold of their own (a text grown out of the
    // block); an array not made as one block goes whole.
    if (*segments && !*room) {
        text_free_segments(rc, *segments, *count);
        *segments = nullptr;
    } else if (*segments) {
        for (uint16_t i = 0; i < *count; ++i)
            txt_segment_release(rc, &(*segments)[i]);
    }
    *count = 0;
    *has_value = 0;
    const rtm_column *column = field->source;
    if (!column)
        return 0;
    // A value its format trigger gave the field is never null.
    const fmt_state *state = fmt_current_state(rc);
    const bool supplied = state && state->supplied_set;
    const bool null = !supplied && (column->null_indicator == 255 || column->value_length == 0);
    const uint8_t *value = supplied ? state->supplied_value : column->value.data();
    const size_t length = supplied                                         ? state->supplied_length
                          : column->value_length < column->value.size() ? column->value_length
                                                                         : column->value.size();
    const uint16_t type = column->value_type;
    uint32_t status = 0;
    std::string file_text;
    if (null)
        status = fldval_empty_segment(rc, field, segments, room, count);
    else if (field->read_from_file && !supplied) {
        // The value is the name of a text file; its contents are shown.
        status = fldval_file_text(rc, value, length, file_text);
        const auto *text = reinterpret_cast<const uint8_t *>(file_text.data());
        if (!status && (type == 8 || type == 24))
            status = fldval_long_segments(rc, field, text, file_text.size(), 24, segments, room, count);
        else if (!status)
            status = fldval_text_segments(rc, field, text, file_text.size(), 23, segments, room, count);
    } else if (type == 2)
        status = fldval_number_segment(rc, field, value, length, width, maximum_length, segments, room, count);
    else if (type == 12)
        status = fldval_date_segment(rc, field, value, length, segments, room, count);
    else if (type == 8 || type == 24)
        status = fldval_long_segments(rc, field, value, length, type, segments, room, count);
    else if (type == 1 || type == 23)
        status = fldval_text_segments(rc, field, value, length, type, segments, room, count);
    *has_value = !status && *count ? 1 : 0;
    return status;
}

uint32_t fmt_repetitions_across_width(run_context *rc, const char *text, const txt_run *runs, int32_t width,
                                      int32_t *count)
{
    int32_t measured = 0;
    if (text_string_width(rc, text ? text : "", runs, &measured) != 0)
        measured = 0;
    const int32_t times = measured > 0 ? width / measured : 0;
    *count = times > 0 ? times : 1;
    return 0;
}

uint32_t fmt_number_from_column(run_context *rc, const fmt_lobj *object, int16_t *out)
{
    *out = 0;
    const rtm_column *column = object ? object->source : nullptr;
    if (!column || column->null_indicator == 255 || column->value_length == 0)
        return 0;
    const uint8_t *value = column->value.data();
    const size_t length = std::min<size_t>(column->value_length, column->value.size());
    std::string file_text;
    if (object->read_from_file) {
        if (uint32_t read = fldval_file_text(rc, value, length, file_text))
            return read;
        *out = static_cast<int16_t>(static_cast<uint16_t>(std::strtol(file_text.c_str(), nullptr, 10) & 0xFFFF));
        return 0;
    }
    // The number the value's first line starts with.
    std::string first;
    bool seen = false;
    auto first_line = [&](const char *text, size_t n) {
        if (!seen)
            first.assign(text, n);
        seen = true;
    };
    uint32_t status = 0;
    switch (column->value_type) {
    case 2: {
        char *buffer = nullptr;
        uint32_t capacity = 0;
        status = fmask_format_number(rc, value, static_cast<uint16_t>(length), 40, 40, &capacity, &buffer);
        if (!status)
            first_line(buffer ? buffer : "", buffer ? std::strlen(buffer) : 0);
        fmt_free(rc, buffer);
        break;
    }
    case 12:
        if (length >= 7) {
            char text[256];
            int32_t done = 0;
            status = fmask_format_date(rc, value, nullptr, nullptr, text, &done);
            if (!status)
                first_line(text, std::strlen(text));
        }
        break;
    case 8:
    case 24:
        fldval_long_lines(value, length, column->value_type, first_line);
        break;
    case 1:
    case 23:
        fldval_text_lines(value, length, column->value_type, first_line);
        break;
    default:
        break;
    }
    if (status || !seen)
        return status;
    *out = static_cast<int16_t>(static_cast<uint16_t>(std::strtol(first.c_str(), nullptr, 10) & 0xFFFF));
    return 0;
}

uint32_t fldval_field_chars(run_context *rc, const fmt_lobj *field)
{
    // A NUMBER has at most 38 digits: a field with no width of its own shows them all.
    constexpr uint32_t kAllDigits = 38;
    const fmt_state *state = fmt_current_state(rc);
    if (field->width <= 0 || !state)
        return kAllDigits;
    if (state->character_mode)
        return static_cast<uint32_t>(field->width);
    if (!field->source || (field->source->value_type != 2 && field->source->value_type != 12))
        return 0;
    // The widest digit, so that a number of that many characters never runs past the field.
    int32_t digit = 0;
    for (char d = '0'; d <= '9'; ++d) {
        const char text[2] = {d, 0};
        txt_run runs[2] = {{field->font, 1}, {field->font, 0}};
        int32_t w = 0;
        if (text_string_width(rc, text, runs, &w) == 0)
            digit = std::max(digit, w);
    }
    return digit > 0 ? static_cast<uint32_t>(field->width / digit) : kAllDigits;
}
