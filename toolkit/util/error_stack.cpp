// The error stack: registered facilities, a 518-byte area of encoded errors (oldest first,
// dropped from the front when a new one needs room) and the default callbacks that encode,
// decode, find text for and format an error. Its own facility 10001 "ERR" reports misuse.
//
// An entry of the area is a 16-bit encoded length, the 32-bit index of its facility in the
// table (the table never shrinks below what stored entries refer to) and the encoded bytes.
#include "ut_error.h"

#include "ut_memory.h"

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <new>

namespace {

// Keeps a per-context stack of errors that are encoded on entry and decoded again only when they
// are read or turned into text. uterst creates the stack and uterre adds facilities to its table;
// after that uterpu encodes a record through its facility's callback and appends it to the area.
// uterg and utertr count positions back from the newest entry and hand the stored bytes to the
// same facility's decode callback, and utertr goes on to format the result and release it. The
// whole state hangs off one slot of the context, so without a successful uterst the calls find no
// stack and do little or nothing.
constexpr int32_t TEXT_CHARSET = 31;
// Two bytes of length plus four bytes of facility index, so an encoding of 12 bytes occupies 18 in
// the area.
constexpr int32_t ENTRY_OVERHEAD = 6;
constexpr int32_t FACILITY_NAME_MAX = 31;
constexpr int32_t MESSAGE_BUFFER = 256;

// One row of the table. uterre fills each callback with either the descriptor's function or the
// default one, so callers invoke encode, decode, format and free without testing them for null.
struct Facility {
    int32_t code;
    uter_format_fn format;
    uter_encode_fn encode;
    uter_decode_fn decode;
    uter_message_fn message;
    uter_free_fn free;
    char name[FACILITY_NAME_MAX + 1];
    int32_t name_charset;
    void *user;
};

// Entries lie back to back from the start of the area: depth counts them and used is the offset
// where the next one goes. The two must change together, because entry_at walks the area trusting
// depth alone.
struct ErrorStack {
    Facility *facilities;
    int32_t count;
    int32_t capacity;
    // Number of uterst calls not yet matched by utersh; the stack is freed when it reaches zero.
    int32_t use_count;
    // Facility and code of the record stored last, kept apart from the area so that they can be
    // read without decoding.
    int32_t last_facility;
    int32_t last_code;
    // Set only through uterss and uterms; neither storing an error nor clearing the stack changes
    // it.
    int32_t severity;
    int32_t depth;
    int32_t used;  // bytes of the area holding entries
    uint8_t area[UTER_AREA_SIZE];
};

// Gives null both for a null context and for one whose slot is empty, so callers need a single
// test.
ErrorStack *stack_of(ut_context *context)
{
    return context ? static_cast<ErrorStack *>(context->slot[UT_SLOT_ERROR_STACK]) : nullptr;
}

// A parameter's text runs to its first NUL whatever its length says.
int32_t text_length(const ut_tkstring &s)
{
    // With the bytes "AB", NUL, "CD", a length of 5 gives 2, a length of 1 gives 1 and a negative
    // length gives 2. A null text counts as empty.
    if (!s.text)
        return 0;
    if (s.length < 0)
        return static_cast<int32_t>(std::strlen(s.text));
    return static_cast<int32_t>(strnlen(s.text, static_cast<size_t>(s.length)));
}

// Copies bytes instead of storing through an int32_t pointer, because variable-length texts leave
// the numbers at unaligned offsets. The byte order is the machine's own, which get32 matches.
void put32(uint8_t *at, int32_t v)
{
    std::memcpy(at, &v, sizeof v);
}

int32_t get32(const uint8_t *at)
{
    int32_t v;
    std::memcpy(&v, at, sizeof v);
    return v;
}

// Scans from the end, so when a code has been registered more than once the latest registration is
// used.
const Facility *find_newest(const ErrorStack *s, int32_t code)
{
    for (int32_t i = s->count - 1; i >= 0; --i)
        if (s->facilities[i].code == code)
            return &s->facilities[i];
    return nullptr;
}

// Scans from the front, so the earliest registration of a code is returned; default_format uses it
// to find the message callback and the name.
const Facility *find_first(const ErrorStack *s, int32_t code)
{
    for (int32_t i = 0; i < s->count; ++i)
        if (s->facilities[i].code == code)
            return &s->facilities[i];
    return nullptr;
}

// Goes through uterpu, so the misuse error is added on top of the entries already stored and does
// not replace them.
void raise(ut_context *context, int32_t code)
{
    ut_error_record record{UTER_FACILITY, code, 0, nullptr};
    uterpu(context, &record);
}

// Writes facility, code and parameter count as three 32-bit numbers, then for each parameter its
// length, its bytes without a terminator and its character set. One parameter "ABC" gives 12 + 4 +
// 3 + 4 = 23 bytes. default_decode reads exactly this layout, so the two must be changed together.
void default_encode(ut_context *, const ut_error_record *record, uint8_t *area, void *,
                    int32_t *length)
{
    int32_t count = record->params ? record->count : 0;
    if (count < 0)
        count = 0;
    // The full size is worked out before anything is written, in 64 bits so that long texts cannot
    // overflow the sum.
    int64_t size = 12;
    for (int32_t i = 0; i < count; ++i)
        size += text_length(record->params[i]) + 8;
    // A record that is too large loses all its parameters rather than some of them; facility and
    // code are still stored.
    if (size > UTER_ENCODED_MAX)
        count = 0;
    put32(area, record->facility);
    put32(area + 4, record->code);
    put32(area + 8, count);
    uint8_t *at = area + 12;
    for (int32_t i = 0; i < count; ++i) {
        const ut_tkstring &p = record->params[i];
        int32_t n = text_length(p);
        put32(at, n);
        if (n)
            std::memcpy(at + 4, p.text, static_cast<size_t>(n));
        put32(at + 4 + n, p.charset);
        at += n + 8;
    }
    *length = static_cast<int32_t>(at - area);
}

// Releases what default_decode allocated: each text, then the array. Clearing the two fields makes
// a second call on the same record harmless.
void default_free(ut_context *context, ut_error_record *record, void *)
{
    if (record->params) {
        for (int32_t i = 0; i < record->count; ++i)
            sutmmfr(context, record->params[i].text);
        sutmmfr(context, record->params);
    }
    record->params = nullptr;
    record->count = 0;
}

void default_decode(ut_context *context, ut_error_record *record, const uint8_t *bytes,
                    int32_t length, void *)
{
    *record = ut_error_record{};
    // Too short for the three header numbers; the record stays zeroed.
    if (length < 12)
        return;
    record->facility = get32(bytes);
    record->code = get32(bytes + 4);
    int32_t count = get32(bytes + 8);
    if (count <= 0)
        return;
    auto *params = static_cast<ut_tkstring *>(sutmmal(context, sizeof(ut_tkstring) * size_t(count)));
    if (!params)
        return;
    record->params = params;
    const uint8_t *at = bytes + 12;
    const uint8_t *end = bytes + length;
    for (int32_t i = 0; i < count; ++i) {
        // The 8 bytes are the parameter's length and character set. Both checks come before the
        // text is read, so a length that is negative or runs past the end is treated like a failed
        // allocation.
        int32_t n = end - at >= 8 ? get32(at) : -1;
        char *text = n >= 0 && n <= end - at - 8 ? static_cast<char *>(sutmmal(context, size_t(n) + 1)) : nullptr;
        if (!text) {
            // Only the first i texts exist, so count is set to i before default_free walks the
            // array. The record keeps its facility and code but ends up with no parameters.
            record->count = i;
            default_free(context, record, nullptr);
            return;
        }
        std::memcpy(text, at + 4, static_cast<size_t>(n));
        text[n] = '\0';
        params[i] = ut_tkstring{text, n, get32(at + 4 + n)};
        record->count = i + 1;
        at += n + 8;
    }
}

const char *own_text(int32_t code)
{
    static const struct {
        int32_t code;
        const char *text;
    } texts[] = {
#define UTER_CODE(name, value, text) {name, text},
#include "ut_error_codes.def"
#undef UTER_CODE
    };
    for (const auto &t : texts)
        if (t.code == code)
            return t.text;
    return nullptr;
}

// Knows texts only for the ERR facility. For any other it returns 0, which makes default_format
// fall back to the name and code.
int default_message(ut_context *, const ut_error_record *record, char *buffer, int32_t size, void *,
                    ut_tkstring *text)
{
    const char *own = record->facility == UTER_FACILITY ? own_text(record->code) : nullptr;
    if (!own || size <= 0)
        return 0;
    int32_t n = static_cast<int32_t>(std::strlen(own));
    // Leaves one byte of the buffer for the terminator.
    if (n > size - 1)
        n = size - 1;
    std::memcpy(buffer, own, static_cast<size_t>(n));
    buffer[n] = '\0';
    *text = ut_tkstring{buffer, n, TEXT_CHARSET};
    return 1;
}

// Output of the default format: bytes into a fixed buffer, cut into segments of one
// character set while the caller's segment array has room.
class Formatter {
public:
    // Without a segment array the capacity becomes 0, so begin never opens a segment and only the
    // bytes are collected.
    Formatter(char *out, int32_t size, ut_tkstring *segments, int32_t capacity)
        : out_(out), size_(size), segments_(segments), capacity_(segments ? capacity : 0)
    {
    }

    void begin(int32_t charset)
    {
        // A segment that holds nothing yet is not left empty: it takes the new set, or gives
        // way to the segment before it when that one is already in the set.
        if (current_ && current_->text == out_ + used_) {
            // If segment 1 is in set A and an empty segment 2 in set B, begin(A) drops segment 2
            // and reopens segment 1. Its length need not be repaired, since it is computed again
            // when the segment is closed.
            if (count_ >= 2 && segments_[count_ - 2].charset == charset)
                current_ = &segments_[--count_ - 1];
            else
                current_->charset = charset;
            return;
        }
        // With the array full, the current segment stays open and later text joins it, whatever
        // its character set.
        if (count_ >= capacity_)
            return;
        if (current_)
            current_->length = static_cast<int32_t>(out_ + used_ - current_->text);
        current_ = &segments_[count_++];
        current_->text = out_ + used_;
        current_->charset = charset;
        current_->length = 0;
    }

    int32_t charset() const { return current_ ? current_->charset : 0; }
    bool has_segment() const { return current_ != nullptr; }

    // Fills the buffer to its last byte and keeps no room for a terminator; utertr makes that room
    // afterwards.
    bool put(char c)
    {
        if (used_ >= size_) {
            cut_ = true;
            return false;
        }
        out_[used_++] = c;
        return true;
    }

    bool put(const char *text, int32_t n)
    {
        for (int32_t i = 0; i < n; ++i)
            if (!put(text[i]))
                return false;
        return true;
    }

    // Must be called once at the end: the open segment gets its length only here, and is dropped
    // from the count if nothing was written to it.
    int finish(int32_t *length, int32_t *segment_count)
    {
        if (current_) {
            current_->length = static_cast<int32_t>(out_ + used_ - current_->text);
            if (current_->length == 0)
                --count_;
        }
        *length = used_;
        *segment_count = count_;
        return cut_ ? 1 : 0;
    }

private:
    char *out_;
    int32_t size_;
    ut_tkstring *segments_;
    int32_t capacity_;
    ut_tkstring *current_ = nullptr;
    int32_t count_ = 0;
    int32_t used_ = 0;
    bool cut_ = false;
};

// Expands the message text into the buffer: "@1" stands for the first parameter and "@@" for a
// single "@". With parameters "x" and "y", "Bad @1 in @2" becomes "Bad x in y". Each parameter is
// put in a segment of its own character set when that differs from the message's.
int default_format(ut_context *context, const ut_error_record *record, char *buffer, int32_t size,
                   ut_tkstring *segments, int32_t capacity, void *, int32_t *length,
                   int32_t *segment_count)
{
    const ErrorStack *s = stack_of(context);
    const Facility *f = s ? find_first(s, record->facility) : nullptr;
    char message[MESSAGE_BUFFER];
    char fallback[FACILITY_NAME_MAX + 48];
    ut_tkstring text{};
    // A missing facility, a missing callback and a callback returning 0 all end in the same
    // fallback text, so there is always something to format.
    if (!f || !f->message || !f->message(context, record, message, MESSAGE_BUFFER, f->user, &text)) {
        std::snprintf(fallback, sizeof fallback, "%.31s-%d: (no message)", f ? f->name : "",
                      record->code);
        // The length of -1 makes text_length measure the text up to its NUL.
        text = ut_tkstring{fallback, -1, f ? f->name_charset : 0};
    }
    const char *t = text.text;
    int32_t n = text_length(text);
    int32_t params = record->params ? record->count : 0;

    Formatter out(buffer, size, segments, capacity);
    out.begin(text.charset);
    int32_t i = 0;
    while (i < n) {
        if (t[i] != '@') {
            if (!out.put(t[i]))
                break;
            ++i;
            continue;
        }
        ++i;
        if (i >= n)
            break;
        if (t[i] == '@') {
            if (!out.put('@'))
                break;
            ++i;
            continue;
        }
        // An "@" before any other character is dropped, and that character is copied as ordinary
        // text on the next pass.
        if (!std::isdigit(static_cast<unsigned char>(t[i])))
            continue;
        int64_t number = 0;
        while (i < n && std::isdigit(static_cast<unsigned char>(t[i]))) {
            // Stops accumulating once the value exceeds INT32_MAX, so a long run of digits cannot
            // overflow; the remaining digits are still skipped.
            if (number <= INT32_MAX)
                number = number * 10 + (t[i] - '0');
            ++i;
        }
        // A reference to a parameter that does not exist, such as "@0" or "@3" with two
        // parameters, produces no output.
        if (number < 1 || number > params)
            continue;
        const ut_tkstring &p = record->params[number - 1];
        if (out.has_segment() && p.charset != out.charset())
            out.begin(p.charset);
        if (!out.put(p.text, text_length(p)))
            break;
        // Returns to the message's own set, so that the text after the parameter is not counted in
        // the parameter's segment.
        if (out.has_segment() && out.charset() != text.charset)
            out.begin(text.charset);
    }
    return out.finish(length, segment_count);
}

// Leaves the facilities and the severity alone. The area's bytes need no wiping, because used and
// depth decide what is valid.
void clear(ErrorStack *s)
{
    s->depth = 0;
    s->used = 0;
    s->last_facility = 0;
    s->last_code = 0;
}

// Needs at least one entry, as it takes the size from the first bytes of the area. The later
// entries move to the front, which invalidates any pointer obtained from entry_at.
void drop_oldest(ErrorStack *s)
{
    uint16_t n;
    std::memcpy(&n, s->area, sizeof n);
    int32_t entry = n + ENTRY_OVERHEAD;
    std::memmove(s->area, s->area + entry, static_cast<size_t>(s->used - entry));
    s->used -= entry;
    s->depth -= 1;
}

// The entry at `position` (0 the newest): its facility and encoded bytes.
const Facility *entry_at(const ErrorStack *s, int32_t position, const uint8_t **bytes, int32_t *length)
{
    // Entries can only be walked forwards, so the position is turned round: with depth 3, position
    // 0 skips two entries. The caller must have checked that position is from 0 to depth - 1,
    // because the loop has no other end.
    int32_t from_oldest = s->depth - 1 - position;
    const uint8_t *at = s->area;
    for (;;) {
        uint16_t n;
        std::memcpy(&n, at, sizeof n);
        if (from_oldest-- == 0) {
            *bytes = at + ENTRY_OVERHEAD;
            *length = n;
            return &s->facilities[get32(at + 2)];
        }
        at += n + ENTRY_OVERHEAD;
    }
}

// The text may lose its last byte to the terminator, and a facility's own format may report
// segments carelessly: keep, in order, only the segments that hold some of the text, each cut
// at the text's end.
void keep_segments_inside(const char *buffer, int32_t length, ut_tkstring *segments, int32_t capacity,
                          int32_t *segment_count)
{
    const char *end = buffer + length;
    int32_t count = std::min(*segment_count, capacity), kept = 0;
    for (int32_t i = 0; i < count; ++i) {
        ut_tkstring s = segments[i];
        if (s.text < buffer || s.text >= end || s.length <= 0)
            continue;
        // For a text of 7 bytes, a segment at offset 5 with length 3 is cut to 2, while one
        // starting at offset 7 has already been skipped.
        s.length = static_cast<int32_t>(std::min<ptrdiff_t>(s.length, end - s.text));
        segments[kept++] = s;
    }
    *segment_count = kept;
}

}  // namespace

extern "C" int uterst(ut_context *context)
{
    if (!context)
        return 1;
    if (ErrorStack *s = stack_of(context)) {
        // Further calls only count up; each needs its own utersh.
        s->use_count += 1;
        return 0;
    }
    // The memory manager has to be started first, since the stack is allocated from it. The
    // failure path below and the last utersh undo this with sutmmsh.
    if (sutmmst(context) != 0)
        return 1;
    void *memory = sutmmal(context, sizeof(ErrorStack));
    if (!memory) {
        sutmmsh(context);
        return UTER_OUT_OF_MEMORY;
    }
    auto *s = new (memory) ErrorStack{};
    s->use_count = 1;
    context->slot[UT_SLOT_ERROR_STACK] = s;
    ut_tkstring name{const_cast<char *>("ERR"), 3, TEXT_CHARSET};
    // No optional flags are set, so ERR runs entirely on the default callbacks. It is registered
    // into an empty table and therefore takes index 0.
    ut_error_facility own{UTER_DESC_REQUIRED, UTER_FACILITY, &name, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
    const ut_error_facility *list[] = {&own};
    return uterre(context, list, 1);
}

extern "C" void utersh(ut_context *context)
{
    ErrorStack *s = stack_of(context);
    if (!s)
        return;
    // Stored errors are discarded on every call, even when other users still hold the stack.
    clear(s);
    if (--s->use_count > 0)
        return;
    sutmmfr(context, s->facilities);
    context->slot[UT_SLOT_ERROR_STACK] = nullptr;
    sutmmfr(context, s);
    // Comes last because the calls before it still hand memory back to the manager.
    sutmmsh(context);
}

extern "C" int uterre(ut_context *context, const ut_error_facility *const *descriptors, int32_t count)
{
    ErrorStack *s = stack_of(context);
    if (!s)
        return UTER_INVALID_ARGUMENT;
    if (count < 0 || (count > 0 && !descriptors)) {
        raise(context, UTER_INVALID_ARGUMENT);
        return UTER_INVALID_ARGUMENT;
    }
    int64_t wanted = int64_t(s->count) + count;
    if (wanted > s->capacity) {
        // Rounds up to a multiple of four, so 5 wanted rows give room for 8. All the growth
        // happens before the loop, so the rows do not move while they are being filled.
        int64_t capacity = (wanted + 3) / 4 * 4;
        void *grown = capacity <= INT32_MAX / int64_t(sizeof(Facility))
                          ? sutmmrl(context, s->facilities, size_t(capacity) * sizeof(Facility))
                          : nullptr;
        if (!grown) {
            raise(context, UTER_OUT_OF_MEMORY);
            return UTER_OUT_OF_MEMORY;
        }
        s->facilities = static_cast<Facility *>(grown);
        s->capacity = static_cast<int32_t>(capacity);
    }
    int32_t before = s->count;
    for (int32_t i = 0; i < count; ++i) {
        const ut_error_facility *d = descriptors[i];
        if (!d || (d->flags & UTER_DESC_REQUIRED) != UTER_DESC_REQUIRED) {
            // The list is taken as a whole or not at all: rows added by this call are dropped
            // again. This is done before raise, so the error's facility is looked up only among
            // the rows that stay.
            s->count = before;
            raise(context, UTER_INVALID_ARGUMENT);
            return UTER_INVALID_ARGUMENT;
        }
        Facility &f = s->facilities[s->count++];
        f.code = d->code;
        // A callback counts only if its flag is set and its pointer is not null.
        f.format = (d->flags & UTER_DESC_FORMAT) && d->format ? d->format : default_format;
        f.encode = (d->flags & UTER_DESC_ENCODE) && d->encode ? d->encode : default_encode;
        f.decode = (d->flags & UTER_DESC_DECODE) && d->decode ? d->decode : default_decode;
        f.message = (d->flags & UTER_DESC_MESSAGE) && d->message ? d->message : default_message;
        f.free = (d->flags & UTER_DESC_FREE) && d->free ? d->free : default_free;
        f.user = (d->flags & UTER_DESC_USER_DATA) ? d->user : nullptr;
        int32_t n = d->name ? text_length(*d->name) : 0;
        // Longer names are cut to 31 bytes, leaving room for the terminator.
        if (n > FACILITY_NAME_MAX)
            n = FACILITY_NAME_MAX;
        if (n)
            std::memcpy(f.name, d->name->text, static_cast<size_t>(n));
        f.name[n] = '\0';
        f.name_charset = d->name ? d->name->charset : 0;
    }
    return 0;
}

// Stores a copy of the record in encoded form. With the default encoding the caller's parameter
// texts are needed only during the call.
extern "C" void uterpu(ut_context *context, const ut_error_record *record)
{
    ErrorStack *s = stack_of(context);
    if (!s || !record)
        return;
    const Facility *f = find_newest(s, record->facility);
    char facility_text[16], code_text[16];
    // Declared outside the block below because record may point to them until the encoding is
    // done.
    ut_tkstring params[2];
    ut_error_record replaced;
    if (!f) {
        std::snprintf(facility_text, sizeof facility_text, "%d", record->facility);
        std::snprintf(code_text, sizeof code_text, "%d", record->code);
        params[0] = ut_tkstring{facility_text, -1, TEXT_CHARSET};
        params[1] = ut_tkstring{code_text, -1, TEXT_CHARSET};
        // An unknown facility is not lost: its number and code become the two parameters of an ERR
        // error, and it is that error which utergpd and utergcd then report.
        replaced = ut_error_record{UTER_FACILITY, UTER_UNREGISTERED, 2, params};
        record = &replaced;
        f = find_newest(s, UTER_FACILITY);
        if (!f)
            return;
    }
    uint8_t encoded[UTER_ENCODED_MAX];
    // An encoder that sets no length leaves -1, and nothing is stored.
    int32_t length = -1;
    f->encode(context, record, encoded, f->user, &length);
    if (length < 0 || length + ENTRY_OVERHEAD > UTER_AREA_SIZE)
        return;
    int32_t entry = length + ENTRY_OVERHEAD;
    // Ends at the latest when the area is empty, since the entry was just checked against the full
    // size. With entries of 18 bytes, 28 fit in 518 bytes and the next one pushes out the oldest.
    while (UTER_AREA_SIZE - s->used < entry)
        drop_oldest(s);
    uint8_t *at = s->area + s->used;
    auto n = static_cast<uint16_t>(length);
    std::memcpy(at, &n, sizeof n);
    // An index stays valid when uterre reallocates the table, where a pointer would not.
    put32(at + 2, static_cast<int32_t>(f - s->facilities));
    std::memcpy(at + ENTRY_OVERHEAD, encoded, static_cast<size_t>(length));
    s->used += entry;
    s->depth += 1;
    s->last_facility = record->facility;
    s->last_code = record->code;
}

extern "C" void uters(ut_context *context, const ut_error_record *record)
{
    utercl(context);
    uterpu(context, record);
}

extern "C" void utercl(ut_context *context)
{
    if (ErrorStack *s = stack_of(context))
        clear(s);
}

// Decodes the entry at position, 0 being the newest, without removing it. The decoded parameters
// are allocated, so the caller passes the record to uterfr when done. A position out of range
// replaces the whole stack with an out-of-range error.
extern "C" int uterg(ut_context *context, ut_error_record *record, int32_t position)
{
    ErrorStack *s = stack_of(context);
    if (!s || position < 0 || position >= s->depth) {
        ut_error_record out_of_range{UTER_FACILITY, UTER_OUT_OF_RANGE, 0, nullptr};
        uters(context, &out_of_range);
        return UTER_OUT_OF_RANGE;
    }
    if (!record)
        return UTER_INVALID_ARGUMENT;
    const uint8_t *bytes;
    int32_t length;
    const Facility *f = entry_at(s, position, &bytes, &length);
    f->decode(context, record, bytes, length, f->user);
    return 0;
}

// Picks the release callback by the record's facility code, so that field must still hold what
// uterg put there.
extern "C" void uterfr(ut_context *context, ut_error_record *record)
{
    ErrorStack *s = stack_of(context);
    if (!s || !record)
        return;
    if (const Facility *f = find_newest(s, record->facility))
        f->free(context, record, f->user);
}

extern "C" void utertr(ut_context *context, int32_t position, char *buffer, int32_t size,
                       ut_tkstring *segments, int32_t capacity, int32_t *length,
                       int32_t *segment_count, int32_t *cut_off)
{
    if (size <= 0 || !buffer)
        return;
    int32_t ignored_length, ignored_count, ignored_cut;
    length = length ? length : &ignored_length;
    segment_count = segment_count ? segment_count : &ignored_count;
    cut_off = cut_off ? cut_off : &ignored_cut;
    *length = 0;
    *segment_count = 0;
    *cut_off = 0;
    buffer[0] = '\0';
    ErrorStack *s = stack_of(context);
    if (!s)
        return;
    if (position < 0 || position >= s->depth) {
        ut_error_record out_of_range{UTER_FACILITY, UTER_OUT_OF_RANGE, 0, nullptr};
        uters(context, &out_of_range);
        if (s->depth == 0)
            return;
        // The stack now holds just the out-of-range error, so that is the text the caller gets.
        position = 0;
    }
    const uint8_t *bytes;
    int32_t encoded_length;
    const Facility *f = entry_at(s, position, &bytes, &encoded_length);
    ut_error_record record{};
    f->decode(context, &record, bytes, encoded_length, f->user);
    f->format(context, &record, buffer, size, segments, segments ? capacity : 0, f->user, length,
              segment_count);
    // The default format has copied the parameter texts into the buffer, so the record is no
    // longer needed.
    f->free(context, &record, f->user);
    if (*length < 0)
        *length = 0;
    // Text that exactly fills the buffer also counts as cut, since its last byte gives way to the
    // terminator: with size 8, 8 bytes become 7 and the flag is set, while 7 bytes fit whole.
    if (*length >= size) {
        *cut_off = 1;
        *length = size - 1;
    }
    buffer[*length] = '\0';
    keep_segments_inside(buffer, *length, segments, segments ? capacity : 0, segment_count);
}

extern "C" int32_t uterde(ut_context *context)
{
    ErrorStack *s = stack_of(context);
    return s ? s->depth : 0;
}

// Gives 0 after a clear as well as when there is no stack.
extern "C" int32_t utergpd(ut_context *context)
{
    ErrorStack *s = stack_of(context);
    return s ? s->last_facility : 0;
}

extern "C" int32_t utergcd(ut_context *context)
{
    ErrorStack *s = stack_of(context);
    return s ? s->last_code : 0;
}

extern "C" int32_t utergsv(ut_context *context)
{
    ErrorStack *s = stack_of(context);
    return s ? s->severity : 0;
}

extern "C" void uterss(ut_context *context, int32_t value)
{
    if (ErrorStack *s = stack_of(context))
        s->severity = value;
}

// Only ever raises the severity: at 2, a value of 1 changes nothing and 3 sets it to 3. uterss is
// the way to lower it.
extern "C" void uterms(ut_context *context, int32_t value)
{
    ErrorStack *s = stack_of(context);
    if (s && value > s->severity)
        s->severity = value;
}
