// Integration services: a calling tool registers a data provider and runs a service with it;
// the called service opens a remote data source whose operations send typed requests back to
// the caller, where the registered provider answers them.
//
// Request values (typed messages): message 1 describes one column, 2 describes n columns,
// 3 fetches one row, 4 fetches m rows, 5 gets a named list, 6 gets two short texts, 7 puts a
// number and texts, 8 puts a segmented buffer with its tables and long values. The answering side checks the value count of each
// request against its message, every kind, and the sizes it is asked to allocate; the asking
// side checks the counts and lengths of the answer against its own buffers before copying.
//
// Entry points: nnitini (interface entry) with its six operations, nnip_answer.
#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "jorvane_internal.h"

// What one answer keeps alive until it has been sent: the provider's buffers.
struct nnip_scratch {
    // Growing the outer vector moves the inner ones without moving their heap data, so an address
    // handed out earlier stays valid when later blocks are added. Only clearing or destroying the
    // scratch ends its life.
    std::vector<std::vector<char>> blocks;
    // Element arrays for vector values. The values inside point at the provider's own texts, so
    // those texts must also last until the answer has been sent.
    std::vector<std::vector<nnms_value>> vectors;
};

struct nnip_registration;
struct nnip_source;
// State shared by the six operations. It owns every source and registration in its two lists
// through raw pointers: each is deleted by its close or unregister operation, or by the
// context_destroy callback set in nnitini.
struct nnip_record {
    snnl_manager_vector *vector = nullptr;
    std::vector<nnip_source *> sources;
    std::vector<nnip_registration *> registrations;
    // Null until load_messages succeeds. Entry 0 is called to open a service, entry 1 to send a
    // request.
    const snnl_function_table *nnms = nullptr;
    // Details of the last recorded failure. A later success does not reset it, so it has meaning
    // only after an operation has reported an error.
    snnl_status status;
};

// One registered provider. The handler entries carry this object's address as their argument, and
// run passes on the address of the handlers array, so the object must stay in place for as long as
// requests for it can arrive.
struct nnip_registration {
    nnip_record *record = nullptr;
    // Only the pointer is kept, so the caller's provider must outlive the registration. It also
    // serves as the key by which run and unregister_provider find this object.
    const nnip_provider *provider = nullptr;
    // Eight messages and a closing entry.
    nnms_handler handlers[9];
    nnip_scratch scratch;
};

// The asking end of a remote data source. The caller sees only the address of its table, whose
// user pointer leads back to this object, so a source must not be copied or moved once it has been
// set up.
struct nnip_source {
    nnip_record *record = nullptr;
    snnl_manager_vector *requester = nullptr;
    void *base = nullptr;
    uint32_t offset = 0;
    nnip_provider table;
    // The last list the peer sent (message 5), kept until the next list request.
    std::vector<std::string> list_texts;
    // Entries whose text pointers refer to the strings in list_texts; the two are cleared and
    // filled together.
    std::vector<nnip_list_entry> list;
};

namespace {

// The largest buffer total one request may ask the answering side to allocate; an answer
// larger than a frame could not travel anyway.
constexpr uint64_t ANSWER_LIMIT = 64u << 20;

// Only the low four bits of the type are compared, so bits above them do not affect the match.
bool kind_is(const nnms_value &v, uint32_t kind) { return (v.type & 0xF) == kind; }

// A received text comes with a length, while provider functions take a C string, so the bytes are
// copied to gain a terminating NUL. The returned pointer belongs to *out, which must live until
// the provider call is over.
const char *query_of(const nnms_value &v, std::string *out) {
    out->assign(reinterpret_cast<const char *>(v.value), v.length);
    return out->c_str();
}

// Keeps a block alive for the answer and gives its address.
char *keep(nnip_scratch *s, size_t size) {
    // The extra byte leaves room for a NUL beyond the asked size and gives even a zero-size
    // request a real address. Blocks start zeroed, so bytes the provider leaves alone hold no
    // stale memory.
    s->blocks.emplace_back(size + 1, 0);
    return s->blocks.back().data();
}

// Mind the argument order: type comes before length here, while a braced nnms_value lists value,
// length, type.
void set(nnms_value &v, uintptr_t value, uint32_t type, uint32_t length = 0) {
    v.value = value;
    v.length = length;
    v.type = type;
}

int32_t answer_describe_one(const nnip_provider *p, nnip_scratch *s, uint32_t *count, nnms_value *v) {
    // Three request values and five answer slots make the fixed count of 8. The answer is written
    // into the caller's array, so the count must be right before any slot is touched.
    if (*count != 8 || !kind_is(v[0], NNMS_STRING) || !kind_is(v[1], NNMS_SHORT2) || !kind_is(v[2], NNMS_SHORT))
        return static_cast<int32_t>(NNIP_BAD_COUNT);
    if (!p->describe_one) return static_cast<int32_t>(NNIP_BAD_COUNT);
    std::string query;
    uint32_t buffer = static_cast<uint16_t>(v[2].value);
    char *name = keep(s, std::max<uint32_t>(buffer, 1));
    // Goes in as the room available and comes back as the length of the name.
    uint32_t name_length = buffer;
    uint32_t size = 0;
    uint8_t type = 0, a1 = 0, a2 = 0;
    int32_t r = p->describe_one(p->user, query_of(v[0], &query), static_cast<uint16_t>(v[1].value), &size, &type, name,
                                &name_length, &a1, &a2);
    // A provider error leaves the answer slots unset. On success the name length is cut to the
    // smallest of what the provider reported, the buffer and 255, the most a short text holds: a
    // buffer of 300 with a reported 280 sends 255 bytes, a buffer of 30 with a reported 40 sends
    // 30.
    if (r != 0) return r;
    set(v[3], size, NNMS_LONG);
    set(v[4], type, NNMS_BYTE);
    set(v[5], reinterpret_cast<uintptr_t>(name), NNMS_STRING, std::min<uint32_t>({name_length, buffer, 255}));
    set(v[6], a1, NNMS_BYTE);
    set(v[7], a2, NNMS_BYTE);
    return 0;
}

// The values lie as three head values, n buffer sizes, the returned count, then five answer values
// per column. For n = 2 that is 16 values: sizes at 3 and 4, the count at 5, columns from 6 and
// 11.
int32_t answer_describe(const nnip_provider *p, nnip_scratch *s, uint32_t *count, nnms_value *v) {
    if (*count < 4 || !kind_is(v[0], NNMS_STRING) || !kind_is(v[2], NNMS_SHORT2)) return static_cast<int32_t>(NNIP_BAD_COUNT);
    uint32_t n = static_cast<uint16_t>(v[2].value);
    // This check comes before the arrays are sized and before v[3 + i] is read, so n is backed by
    // values really present. With n at most 65535 the 32-bit product cannot wrap.
    if (*count != 6 * n + 4 || !p->describe) return static_cast<int32_t>(NNIP_BAD_COUNT);
    std::vector<uint32_t> sizes(n), name_lengths(n);
    std::vector<uint8_t> types(n), a1(n), a2(n);
    std::vector<char *> names(n);
    for (uint32_t i = 0; i < n; ++i) {
        if (!kind_is(v[3 + i], NNMS_SHORT)) return static_cast<int32_t>(NNIP_BAD_COUNT);
        name_lengths[i] = static_cast<uint16_t>(v[3 + i].value);
        // The block is one byte larger than the length passed on, which suits a provider that
        // writes a NUL after name_lengths[i] characters, as remote_describe does.
        names[i] = keep(s, std::max<uint32_t>(name_lengths[i], 1));
    }
    std::string query;
    uint16_t returned = static_cast<uint16_t>(n);
    int32_t r = p->describe(p->user, query_of(v[0], &query), static_cast<uint16_t>(v[1].value), &returned, sizes.data(),
                            types.data(), names.data(), name_lengths.data(), a1.data(), a2.data());
    if (r != 0) return r;
    // The answer loop stops at n even if the provider reports more columns. The reported number
    // itself is sent unchanged, and remote_describe rejects an answer that exceeds what it asked
    // for.
    uint32_t shown = std::min<uint32_t>(n, returned);
    nnms_value *out = v + 3 + n;
    set(out[0], returned, NNMS_SHORT);
    for (uint32_t i = 0; i < shown; ++i) {
        nnms_value *c = out + 1 + 5 * i;
        // The buffer size is read again from the request because the provider has overwritten
        // name_lengths[i] with its result. The request slots are still intact, since the answer
        // starts after them.
        uint32_t buffer = static_cast<uint16_t>(v[3 + i].value);
        set(c[0], sizes[i], NNMS_LONG);
        set(c[1], types[i], NNMS_BYTE);
        set(c[2], reinterpret_cast<uintptr_t>(names[i]), NNMS_STRING, std::min<uint32_t>({name_lengths[i], buffer, 255}));
        set(c[3], a1[i], NNMS_BYTE);
        set(c[4], a2[i], NNMS_BYTE);
    }
    *count = 3 + n + 1 + 5 * shown;
    return 0;
}

// Messages 3 and 4: rows of columns into buffers of the asked sizes.
int32_t answer_fetch(const nnip_provider *p, nnip_scratch *s, bool many, uint32_t *count, nnms_value *v) {
    // The request is a head, then a size and a type per cell, then the answer slots: a row count
    // when many, and a value and an indicator per cell. The array must already have room for the
    // full answer, though fewer rows may be sent back.
    uint32_t head = many ? 4 : 3;
    if (*count < head || !kind_is(v[0], NNMS_STRING) || !kind_is(v[1], NNMS_LONG) || !kind_is(v[2], NNMS_SHORT2) ||
        (many && !kind_is(v[3], NNMS_SHORT2)))
        return static_cast<int32_t>(NNIP_BAD_COUNT);
    uint64_t n = static_cast<uint16_t>(v[2].value);
    uint64_t m = many ? static_cast<uint16_t>(v[3].value) : 1;
    // Worked out in 64 bits so that a large n times m cannot wrap and match a small count. Two
    // columns and three rows need 29 values: 4 head, 12 request, 1 row count and 12 answer. One
    // row of two columns by message 3 needs 11.
    uint64_t want = many ? 4 * n * m + 5 : 4 * n + 3;
    if (*count != want || (many ? !p->fetch_rows : !p->fetch_one)) return static_cast<int32_t>(NNIP_BAD_COUNT);
    std::vector<uint32_t> sizes(n * m);
    std::vector<uint8_t> types(n * m);
    std::vector<void *> buffers(n * m);
    // A cell the provider leaves untouched goes out with length 0 and indicator -1.
    std::vector<uint32_t> lengths(n * m, 0);
    std::vector<int8_t> indicators(n * m, -1);
    uint64_t total = 0;
    for (uint64_t i = 0; i < n * m; ++i) {
        const nnms_value &size = v[head + 2 * i], &type = v[head + 2 * i + 1];
        if (!kind_is(size, NNMS_LONG) || !kind_is(type, NNMS_BYTE)) return static_cast<int32_t>(NNIP_BAD_COUNT);
        sizes[i] = static_cast<uint32_t>(size.value);
        types[i] = static_cast<uint8_t>(type.value);
        // The sum is 64 bits wide and tested after each cell, so sizes near the 32-bit maximum
        // cannot wrap it back under the limit.
        total += sizes[i];
        if (total > ANSWER_LIMIT) return static_cast<int32_t>(NNIP_BAD_COUNT);
    }
    // Allocation waits until every cell has passed its checks, so a rejected request reserves no
    // buffers.
    for (uint64_t i = 0; i < n * m; ++i) buffers[i] = keep(s, sizes[i]);
    std::string query;
    // For fetch_rows this goes in as the most rows wanted and comes back as the number delivered.
    // It stays 1 for fetch_one.
    uint16_t rows = static_cast<uint16_t>(m);
    int32_t r = many ? p->fetch_rows(p->user, query_of(v[0], &query), static_cast<uint32_t>(v[1].value),
                                     static_cast<uint16_t>(n), &rows, sizes.data(), types.data(), buffers.data(),
                                     lengths.data(), indicators.data())
                     : p->fetch_one(p->user, query_of(v[0], &query), static_cast<uint32_t>(v[1].value),
                                    static_cast<uint16_t>(n), sizes.data(), types.data(), buffers.data(), lengths.data(),
                                    indicators.data());
    if (r != 0) return r;
    // The buffers and arrays cover m rows only, so a larger row count must be refused before it
    // drives the loop below.
    if (rows > m) return static_cast<int32_t>(NNIP_BAD_COUNT);
    // Answers begin after the request cells for all m rows, however few rows were returned; only
    // the tail is shortened. With n = 2, m = 3 and one row delivered, the final count is 4 + 12 +
    // 1 + 4 = 21.
    nnms_value *out = v + head + 2 * n * m;
    if (many) set(*out++, rows, NNMS_SHORT);
    for (uint64_t i = 0; i < n * uint64_t(many ? rows : 1); ++i) {
        // Type 1 travels as text and every other type as raw bytes. remote_fetch applies the same
        // rule when it declares the outputs it expects, so the two must change together.
        uint32_t kind = types[i] == 1 ? NNMS_TEXT : NNMS_RAW;
        set(out[2 * i], reinterpret_cast<uintptr_t>(buffers[i]), kind, std::min(lengths[i], sizes[i]));
        set(out[2 * i + 1], static_cast<uint8_t>(indicators[i]), NNMS_BYTE);
    }
    *count = static_cast<uint32_t>(head + 2 * n * m + (many ? 1 : 0) + 2 * n * (many ? rows : 1));
    return 0;
}

// Message 5: a name; the reply is the count and, when there are entries, three vectors of
// their flags, first texts and second texts.
int32_t answer_list(const nnip_provider *p, nnip_scratch *s, uint32_t *count, nnms_value *v) {
    // All five slots are required up front, because the three vectors are written to v[2] to v[4]
    // when the list is not empty.
    if (*count != 5 || !kind_is(v[0], NNMS_STRING) || !p->get_list) return static_cast<int32_t>(NNIP_BAD_COUNT);
    std::string name;
    uint16_t n = 0;
    const nnip_list_entry *entries = nullptr;
    if (int32_t r = p->get_list(p->user, query_of(v[0], &name), &n, &entries)) return r;
    set(v[1], n, NNMS_SHORT);
    // An empty list needs no entry pointer. The count drops to 2, so no vector slots are part of
    // the answer.
    if (n == 0) {
        *count = 2;
        return 0;
    }
    if (!entries) return static_cast<int32_t>(NNIP_BAD_COUNT);
    const uint32_t kinds[3] = {NNMS_BYTE, NNMS_TEXT, NNMS_TEXT};
    for (int k = 0; k < 3; ++k) {
        // Each pass builds one column of the list as its own array: flags first, then first texts,
        // then second texts. The reference to the array is used only within its pass, as the next
        // emplace_back may move the vector object, though not its data.
        s->vectors.emplace_back(n);
        std::vector<nnms_value> &elements = s->vectors.back();
        for (uint16_t i = 0; i < n; ++i) {
            const nnip_list_entry &e = entries[i];
            // A null text is sent with length 0 whatever length the entry gives.
            if (k == 0)
                set(elements[i], e.flag, kinds[k]);
            else
                set(elements[i], reinterpret_cast<uintptr_t>(k == 1 ? e.first : e.second), kinds[k],
                    (k == 1 ? e.first : e.second) ? (k == 1 ? e.first_length : e.second_length) : 0);
        }
        set(v[2 + k], reinterpret_cast<uintptr_t>(elements.data()), NNMS_VECTOR, n);
    }
    *count = 5;
    return 0;
}

// Message 6: two buffer sizes; the reply is the two short texts.
int32_t answer_two_texts(const nnip_provider *p, nnip_scratch *s, uint32_t *count, nnms_value *v) {
    if (*count != 4 || !kind_is(v[0], NNMS_BYTE) || !kind_is(v[1], NNMS_BYTE) || !p->get_two_texts)
        return static_cast<int32_t>(NNIP_BAD_COUNT);
    // Sizes arrive as single bytes, so neither text can exceed 255 and no further cap is needed on
    // the reply.
    uint32_t a = static_cast<uint8_t>(v[0].value), b = static_cast<uint8_t>(v[1].value);
    char *first = keep(s, a), *second = keep(s, b);
    uint32_t first_length = a, second_length = b;
    // Both lengths start as the room available and are clamped to it afterwards, so a provider
    // that reports more than it was given cannot make the reply read past its block.
    if (int32_t r = p->get_two_texts(p->user, first, &first_length, second, &second_length)) return r;
    set(v[2], reinterpret_cast<uintptr_t>(first), NNMS_STRING, std::min(first_length, a));
    set(v[3], reinterpret_cast<uintptr_t>(second), NNMS_STRING, std::min(second_length, b));
    return 0;
}

// Message 7: a number, a count n and n texts; nothing goes back.
int32_t answer_put_texts(const nnip_provider *p, uint32_t *count, nnms_value *v) {
    if (*count < 2 || !kind_is(v[0], NNMS_LONG) || !kind_is(v[1], NNMS_SHORT2) || !p->put_texts)
        return static_cast<int32_t>(NNIP_BAD_COUNT);
    uint16_t n = static_cast<uint16_t>(v[1].value);
    // The count is widened before adding, so the largest n, 65535, compares as 65537.
    if (*count != uint32_t(n) + 2) return static_cast<int32_t>(NNIP_BAD_COUNT);
    std::vector<nnip_text> texts(n);
    for (uint16_t i = 0; i < n; ++i) {
        if (!kind_is(v[2 + i], NNMS_STRING)) return static_cast<int32_t>(NNIP_BAD_COUNT);
        // The entries borrow the request's memory and carry explicit lengths. The provider must
        // copy whatever it wants to keep after the call.
        texts[i] = {reinterpret_cast<const char *>(v[2 + i].value), v[2 + i].length};
    }
    return p->put_texts(p->user, static_cast<uint32_t>(v[0].value), n, texts.data());
}

// Message 8, read in order: the buffer's segments, the column table, the row table and the
// long values. Every count is checked against the values left before anything is built.
int32_t answer_put_buffer(const nnip_provider *p, uint32_t *count, nnms_value *v) {
    const auto bad = static_cast<int32_t>(NNIP_BAD_COUNT);
    if (!p->put_buffer) return bad;
    uint32_t at = 0, end = *count;
    // Moves on only when a value is left and has the expected kind. A failed take ends the whole
    // request, so the position never has to be restored.
    auto take = [&](uint32_t kind, nnms_value *out) {
        if (at >= end || !kind_is(v[at], kind)) return false;
        *out = v[at++];
        return true;
    };
    nnms_value x;
    if (!take(NNMS_SHORT, &x)) return bad;
    uint32_t segments = static_cast<uint16_t>(x.value);
    if (!take(NNMS_LONG, &x)) return bad;
    uint32_t segment_size = static_cast<uint32_t>(x.value);
    // At least one segment is needed because first and last are taken from the chain below.
    if (segments == 0 || segments > end - at) return bad;
    std::vector<nnip_segment> chain(segments);
    uint32_t last_length = 0;
    for (uint32_t i = 0; i < segments; ++i) {
        if (!take(NNMS_RAW, &x)) return bad;
        // Every segment but the last is full; the last holds at most a segment.
        if (i + 1 < segments ? x.length != segment_size : x.length > segment_size) return bad;
        chain[i].bytes = reinterpret_cast<const uint8_t *>(x.value);
        chain[i].previous = i ? &chain[i - 1] : nullptr;
        chain[i].next = i + 1 < segments ? &chain[i + 1] : nullptr;
        last_length = x.length;
    }
    nnip_buffer_chain buffer;
    buffer.first = &chain.front();
    buffer.last = &chain.back();
    buffer.segment_size = segment_size;
    buffer.segments_less_one = static_cast<uint16_t>(segments - 1);
    // Cannot wrap, as the last segment was checked to be no longer than segment_size. With
    // segments of 1000 bytes and 300 in the last, 700 are free; remote_put_buffer does the reverse
    // sum.
    buffer.free_bytes = segment_size - last_length;

    if (!take(NNMS_SHORT2, &x)) return bad;
    uint32_t columns = static_cast<uint16_t>(x.value);
    // Each column takes eight values. The 64-bit product is compared before the table is
    // allocated, so a column count without the values to back it costs no memory.
    if (uint64_t(columns) * 8 > end - at) return bad;
    std::vector<nnip_put_column> column_table(columns);
    for (nnip_put_column &c : column_table) {
        nnms_value f[8];
        // The kinds in wire order, which must match the push_back order in remote_put_buffer. The
        // row kinds further down follow the same rule.
        const uint32_t kinds[8] = {NNMS_LONG, NNMS_SHORT2, NNMS_SHORT, NNMS_SHORT, NNMS_SHORT, NNMS_SHORT, NNMS_LONG, NNMS_BYTE};
        for (int k = 0; k < 8; ++k)
            if (!take(kinds[k], &f[k])) return bad;
        c.word1 = static_cast<uint32_t>(f[0].value);
        c.half = static_cast<uint16_t>(f[1].value);
        for (int k = 0; k < 4; ++k) c.halves[k] = static_cast<uint16_t>(f[2 + k].value);
        c.word2 = static_cast<uint32_t>(f[6].value);
        c.byte = static_cast<uint8_t>(f[7].value);
    }

    if (!take(NNMS_SHORT, &x)) return bad;
    uint32_t rows = static_cast<uint16_t>(x.value);
    if (uint64_t(rows) * 13 > end - at) return bad;
    std::vector<nnip_put_row> row_table(rows);
    // Sized once for all rows, so the c_str pointers stored in row_table stay valid.
    std::vector<std::string> texts(rows);
    for (uint32_t r = 0; r < rows; ++r) {
        nnms_value f[13];
        const uint32_t kinds[13] = {NNMS_LONG,   NNMS_SHORT2, NNMS_TEXT, NNMS_SHORT2, NNMS_SHORT2, NNMS_SHORT2, NNMS_SHORT2,
                                    NNMS_BYTE,   NNMS_BYTE,   NNMS_BYTE, NNMS_BYTE,   NNMS_SHORT2, NNMS_LONG};
        for (int k = 0; k < 13; ++k)
            if (!take(kinds[k], &f[k])) return bad;
        nnip_put_row &row = row_table[r];
        row.text_word = static_cast<uint32_t>(f[0].value);
        row.half1 = static_cast<uint16_t>(f[1].value);
        // The text travels with its NUL; the copy kept here ends at the first one.
        if (f[2].length) texts[r].assign(reinterpret_cast<const char *>(f[2].value), f[2].length);
        texts[r].resize(std::strlen(texts[r].c_str()));
        // A zero text_word means there was no text, and the provider gets null instead of an empty
        // string. The asking side sends zero for a null text, so null survives the trip.
        row.text = row.text_word ? texts[r].c_str() : nullptr;
        for (int k = 0; k < 4; ++k) row.halves[k] = static_cast<uint16_t>(f[3 + k].value);
        for (int k = 0; k < 4; ++k) row.bytes[k] = static_cast<uint8_t>(f[7 + k].value);
        row.half2 = static_cast<uint16_t>(f[11].value);
        row.word2 = static_cast<uint32_t>(f[12].value);
    }

    if (!take(NNMS_SHORT, &x)) return bad;
    uint32_t longs = static_cast<uint16_t>(x.value);
    // With no long values the request must end here. Otherwise each one needs at least its piece
    // count and total length.
    if ((longs == 0 && at != end) || uint64_t(longs) * 2 > end - at) return bad;
    std::vector<nnip_long_value> long_values(longs);
    std::vector<std::vector<nnip_long_piece>> pieces(longs);
    for (uint32_t l = 0; l < longs; ++l) {
        nnms_value n, total;
        if (!take(NNMS_LONG, &n) || !take(NNMS_LONG, &total)) return bad;
        uint32_t piece_count = static_cast<uint32_t>(n.value);
        // The number of pieces is a full 32-bit value from the request, so it is held against the
        // values left before the resize.
        if (piece_count > end - at) return bad;
        pieces[l].resize(piece_count);
        // Summed in 64 bits, so piece lengths that would wrap in 32 bits cannot pass for the
        // stated total.
        uint64_t sum = 0;
        for (uint32_t i = 0; i < piece_count; ++i) {
            if (!take(NNMS_RAW, &x)) return bad;
            // The links point into the array already resized above. The last piece has no next,
            // and a long value without pieces gets a null list.
            pieces[l][i] = {i + 1 < piece_count ? &pieces[l][i + 1] : nullptr, reinterpret_cast<const uint8_t *>(x.value),
                            x.length};
            sum += x.length;
        }
        if (sum != static_cast<uint32_t>(total.value)) return bad;
        long_values[l] = {piece_count, static_cast<uint32_t>(total.value), piece_count ? pieces[l].data() : nullptr};
    }
    // Values left over after the last long value make the request invalid, and the provider is not
    // called.
    if (at != end) return bad;
    return p->put_buffer(p->user, &buffer, column_table.data(), static_cast<uint16_t>(columns), row_table.data(),
                         static_cast<uint16_t>(rows), long_values.data(), static_cast<uint16_t>(longs));
}

// Bridge from a message handler entry to nnip_answer. The entry's argument names the registration
// and its message number selects the answer, so the order of entries in the table does not matter
// here.
int32_t provider_handler(void *, snnl_manager_vector *, uint32_t, uint32_t *count, nnms_value *values,
                         const nnms_handler *entry) {
    auto *registration = static_cast<nnip_registration *>(entry->argument);
    // The scratch is emptied when the next request begins, not when this one returns, because the
    // answer values still point into it until they are sent. A new request on the same
    // registration therefore ends the previous answer's buffers.
    registration->scratch.blocks.clear();
    registration->scratch.vectors.clear();
    return nnip_answer(registration->provider, &registration->scratch, entry->message, count, values);
}

// ---- the asking side: the remote data source's operations ----

int32_t ask(nnip_source *source, int32_t message, std::vector<nnms_value> &values) {
    nnip_record *record = source->record;
    auto send = reinterpret_cast<nnms_send_fn>(const_cast<void *>(record->nnms->entries[1]));
    uint32_t count = static_cast<uint32_t>(values.size());
    return send(static_cast<nnms_record *>(record->nnms->owner), source->base, source->requester, message, &count,
                values.data(), source->offset);
}

// Copies a received name into a buffer of `capacity` bytes (its NUL included).
uint32_t copy_name(const nnms_value &v, char *name, uint32_t capacity) {
    if (!capacity) return 0;
    uint32_t n = std::min(v.length, capacity - 1);
    if (n) std::memcpy(name, reinterpret_cast<const void *>(v.value), n);
    name[n] = 0;
    return n;
}

int32_t remote_describe_one(void *user, const char *query, uint16_t position, uint32_t *size, uint8_t *type,
                            char *name, uint32_t *name_length, uint8_t *a1, uint8_t *a2) {
    auto *source = static_cast<nnip_source *>(user);
    // The size travels in 16 bits, so a larger buffer is announced as 65535. Here *name_length
    // counts the NUL on entry and leaves it out on return.
    uint32_t capacity = std::min<uint32_t>(*name_length, 0xFFFF);
    std::vector<nnms_value> v(8);
    set(v[0], reinterpret_cast<uintptr_t>(query), NNMS_STRING, static_cast<uint32_t>(std::min<size_t>(std::strlen(query), 255)));
    set(v[1], position, NNMS_SHORT2);
    set(v[2], capacity, NNMS_SHORT);
    // The outputs need only a type before sending: the vector has zeroed the rest, and the output
    // bit marks the slots the answer will fill.
    for (uint32_t k : {3u, 4u, 5u, 6u, 7u}) v[k].type = NNMS_OUTPUT;
    v[3].type |= NNMS_LONG;
    v[4].type |= NNMS_BYTE;
    v[5].type |= NNMS_STRING;
    v[6].type |= NNMS_BYTE;
    v[7].type |= NNMS_BYTE;
    int32_t r = ask(source, 1, v);
    if (r == 0) {
        *size = static_cast<uint32_t>(v[3].value);
        *type = static_cast<uint8_t>(v[4].value);
        *name_length = copy_name(v[5], name, capacity);
        *a1 = static_cast<uint8_t>(v[6].value);
        *a2 = static_cast<uint8_t>(v[7].value);
    }
    // Runs after a failure too, and must come after the name has been copied, because v[5] refers
    // to received memory. The other operations with outputs keep the same order.
    nnms_free_outputs(source->requester, v.data(), 8);
    return r;
}

int32_t remote_describe(void *user, const char *query, uint16_t position, uint16_t *count, uint32_t *sizes,
                        uint8_t *types, char **names, uint32_t *name_lengths, uint8_t *a1, uint8_t *a2) {
    auto *source = static_cast<nnip_source *>(user);
    uint32_t n = *count;
    std::vector<nnms_value> v(6 * n + 4);
    set(v[0], reinterpret_cast<uintptr_t>(query), NNMS_STRING, static_cast<uint32_t>(std::min<size_t>(std::strlen(query), 255)));
    set(v[1], position, NNMS_SHORT2);
    set(v[2], n, NNMS_SHORT2);
    // Unlike in remote_describe_one, name_lengths[i] leaves out the NUL, so one is added here and
    // again for the copy. Each names[i] must have room for name_lengths[i] + 1 bytes.
    for (uint32_t i = 0; i < n; ++i) set(v[3 + i], std::min<uint32_t>(name_lengths[i] + 1, 0xFFFF), NNMS_SHORT);
    nnms_value *out = v.data() + 3 + n;
    out[0].type = NNMS_SHORT | NNMS_OUTPUT;
    const uint32_t kinds[5] = {NNMS_LONG, NNMS_BYTE, NNMS_STRING, NNMS_BYTE, NNMS_BYTE};
    // The five kinds repeat per column after the returned count, in the layout that
    // answer_describe checks and fills.
    for (uint32_t i = 0; i < 5 * n; ++i) out[1 + i].type = kinds[i % 5] | NNMS_OUTPUT;
    int32_t r = ask(source, 2, v);
    if (r == 0) {
        uint32_t returned = static_cast<uint16_t>(out[0].value);
        // The peer cannot describe more columns than were asked for.
        if (returned > n) {
            r = static_cast<int32_t>(NNIP_BAD_COUNT);
        } else {
            for (uint32_t i = 0; i < returned; ++i) {
                nnms_value *c = out + 1 + 5 * i;
                sizes[i] = static_cast<uint32_t>(c[0].value);
                types[i] = static_cast<uint8_t>(c[1].value);
                name_lengths[i] = copy_name(c[2], names[i], name_lengths[i] + 1);
                a1[i] = static_cast<uint8_t>(c[3].value);
                a2[i] = static_cast<uint8_t>(c[4].value);
            }
            *count = static_cast<uint16_t>(returned);
        }
    }
    nnms_free_outputs(source->requester, v.data(), static_cast<uint32_t>(v.size()));
    return r;
}

// Sizes and types have one entry per column, while buffers, lengths and indicators have one per
// cell, row by row. With three columns, cell 4 is column 1 of row 1. The caller's arrays must
// therefore cover n times the rows asked for.
int32_t remote_fetch(nnip_source *source, bool many, const char *query, uint32_t row, uint16_t n, uint16_t *rows,
                     const uint32_t *sizes, const uint8_t *types, void **buffers, uint32_t *lengths, int8_t *indicators) {
    uint32_t m = many ? *rows : 1;
    uint32_t head = many ? 4 : 3;
    // The total must equal what answer_fetch works out: 4nm + 5 for many rows and 4nm + 3 for one.
    std::vector<nnms_value> v(head + 4 * size_t(n) * m + (many ? 1 : 0));
    set(v[0], reinterpret_cast<uintptr_t>(query), NNMS_STRING, static_cast<uint32_t>(std::min<size_t>(std::strlen(query), 255)));
    set(v[1], row, NNMS_LONG);
    set(v[2], n, NNMS_SHORT2);
    if (many) set(v[3], m, NNMS_SHORT2);
    for (uint32_t i = 0; i < n * m; ++i) {
        set(v[head + 2 * i], sizes[i % n], NNMS_LONG);
        set(v[head + 2 * i + 1], types[i % n], NNMS_BYTE);
    }
    nnms_value *out = v.data() + head + 2 * n * m;
    // Steps over the row count slot, so that out[2 * i] is a cell value for both messages.
    if (many) out++->type = NNMS_SHORT | NNMS_OUTPUT;
    for (uint32_t i = 0; i < n * m; ++i) {
        out[2 * i].type = (types[i % n] == 1 ? NNMS_TEXT : NNMS_RAW) | NNMS_OUTPUT;
        out[2 * i + 1].type = NNMS_BYTE | NNMS_OUTPUT;
    }
    int32_t r = ask(source, many ? 4 : 3, v);
    if (r == 0) {
        uint32_t got = many ? static_cast<uint16_t>(v[head + 2 * n * m].value) : 1;
        if (got > m) r = static_cast<int32_t>(NNIP_BAD_COUNT);
        // All lengths are checked before the first copy, so a bad answer leaves the caller's
        // buffers, lengths and row count as they were.
        for (uint32_t i = 0; r == 0 && i < n * got; ++i)
            if (out[2 * i].length > sizes[i % n]) r = static_cast<int32_t>(NNIP_BAD_COUNT);
        if (r == 0) {
            for (uint32_t i = 0; i < n * got; ++i) {
                if (out[2 * i].length) std::memcpy(buffers[i], reinterpret_cast<const void *>(out[2 * i].value), out[2 * i].length);
                lengths[i] = out[2 * i].length;
                // The indicator travels as an unsigned byte: -1 goes out as 255 and becomes -1
                // again here.
                indicators[i] = static_cast<int8_t>(out[2 * i + 1].value);
            }
            if (many) *rows = static_cast<uint16_t>(got);
        }
    }
    nnms_free_outputs(source->requester, v.data(), static_cast<uint32_t>(v.size()));
    return r;
}

int32_t remote_fetch_one(void *user, const char *query, uint32_t row, uint16_t n, const uint32_t *sizes,
                         const uint8_t *types, void **buffers, uint32_t *lengths, int8_t *indicators) {
    // Message 3 has no row count, so null is passed and remote_fetch does not read or write it.
    return remote_fetch(static_cast<nnip_source *>(user), false, query, row, n, nullptr, sizes, types, buffers, lengths,
                        indicators);
}

int32_t remote_fetch_rows(void *user, const char *query, uint32_t first, uint16_t n, uint16_t *rows,
                          const uint32_t *sizes, const uint8_t *types, void **buffers, uint32_t *lengths,
                          int8_t *indicators) {
    return remote_fetch(static_cast<nnip_source *>(user), true, query, first, n, rows, sizes, types, buffers, lengths,
                        indicators);
}

// The entries returned belong to the source. They stay valid until the next list request on it or
// until it is closed.
int32_t remote_get_list(void *user, const char *name, uint16_t *count, const nnip_list_entry **entries) {
    auto *source = static_cast<nnip_source *>(user);
    // Cleared before asking, so pointers from an earlier list are invalid even when this request
    // fails. The entries go before the strings they point to.
    source->list.clear();
    source->list_texts.clear();
    std::vector<nnms_value> v(5);
    set(v[0], reinterpret_cast<uintptr_t>(name), NNMS_STRING, static_cast<uint32_t>(std::min<size_t>(std::strlen(name), 255)));
    v[1].type = NNMS_SHORT | NNMS_OUTPUT;
    for (int k = 2; k < 5; ++k) v[k].type = NNMS_VECTOR | NNMS_OUTPUT;
    int32_t r = ask(source, 5, v);
    uint32_t n = static_cast<uint16_t>(v[1].value);
    if (r == 0 && n > 0) {
        // Each vector must hold one element per entry, of its own kind, before any is kept.
        const uint32_t kinds[3] = {NNMS_BYTE, NNMS_TEXT, NNMS_TEXT};
        // The vector's kind, length and address are tested before its elements are read. Only when
        // all three vectors pass is anything stored, so a bad answer leaves an empty list.
        for (int k = 0; r == 0 && k < 3; ++k) {
            auto *elements = reinterpret_cast<const nnms_value *>(v[2 + k].value);
            if (!kind_is(v[2 + k], NNMS_VECTOR) || v[2 + k].length != n || !elements) {
                r = static_cast<int32_t>(NNIP_BAD_COUNT);
                break;
            }
            for (uint32_t i = 0; i < n; ++i)
                if (!kind_is(elements[i], kinds[k])) r = static_cast<int32_t>(NNIP_BAD_COUNT);
        }
        if (r == 0) {
            auto *flags = reinterpret_cast<const nnms_value *>(v[2].value);
            auto *firsts = reinterpret_cast<const nnms_value *>(v[3].value);
            auto *seconds = reinterpret_cast<const nnms_value *>(v[4].value);
            // Needed for correctness: short strings keep their characters inside the string
            // object, so a reallocation would move them and break the c_str pointers already
            // stored in the entries. Two texts per entry make 2 * n the exact number.
            source->list_texts.reserve(2 * n);
            for (uint32_t i = 0; i < n; ++i) {
                for (const nnms_value *t : {&firsts[i], &seconds[i]})
                    source->list_texts.emplace_back(reinterpret_cast<const char *>(t->value), t->value ? t->length : 0);
                nnip_list_entry e;
                e.first = source->list_texts[2 * i].c_str();
                e.first_length = static_cast<uint32_t>(source->list_texts[2 * i].size());
                e.second = source->list_texts[2 * i + 1].c_str();
                e.second_length = static_cast<uint32_t>(source->list_texts[2 * i + 1].size());
                e.flag = static_cast<uint8_t>(flags[i].value);
                source->list.push_back(e);
            }
        }
    }
    if (r == 0) {
        *count = static_cast<uint16_t>(source->list.size());
        *entries = source->list.empty() ? nullptr : source->list.data();
    }
    nnms_free_outputs(source->requester, v.data(), 5);
    return r;
}

// The texts are returned by length alone and no NUL is added, so callers must use the sizes
// written back.
int32_t remote_get_two_texts(void *user, char *first, uint32_t *first_size, char *second, uint32_t *second_size) {
    auto *source = static_cast<nnip_source *>(user);
    // A short text holds at most 255 bytes, and the sizes travel as bytes.
    uint32_t a = std::min<uint32_t>(*first_size, 255), b = std::min<uint32_t>(*second_size, 255);
    std::vector<nnms_value> v(4);
    set(v[0], a, NNMS_BYTE);
    set(v[1], b, NNMS_BYTE);
    v[2].type = v[3].type = NNMS_STRING | NNMS_OUTPUT;
    int32_t r = ask(source, 6, v);
    // Both lengths are tested before either copy, so a bad answer changes neither buffer.
    if (r == 0 && (v[2].length > a || v[3].length > b)) r = static_cast<int32_t>(NNIP_BAD_COUNT);
    if (r == 0) {
        if (v[2].length) std::memcpy(first, reinterpret_cast<const void *>(v[2].value), v[2].length);
        if (v[3].length) std::memcpy(second, reinterpret_cast<const void *>(v[3].value), v[3].length);
        *first_size = v[2].length;
        *second_size = v[3].length;
    }
    nnms_free_outputs(source->requester, v.data(), 4);
    return r;
}

// Nothing comes back in this message, so there are no outputs to free after sending.
int32_t remote_put_texts(void *user, uint32_t number, uint16_t count, const nnip_text *texts) {
    auto *source = static_cast<nnip_source *>(user);
    std::vector<nnms_value> v(size_t(count) + 2);
    set(v[0], number, NNMS_LONG);
    set(v[1], count, NNMS_SHORT2);
    for (uint16_t i = 0; i < count; ++i) {
        // A short text carries at most 255 bytes; a longer one cannot travel in this message.
        if (texts[i].length > 255) return static_cast<int32_t>(NNMS_TOO_LONG);
        set(v[2 + i], reinterpret_cast<uintptr_t>(texts[i].text), NNMS_STRING, texts[i].length);
    }
    return ask(source, 7, v);
}

// Flattens the linked segments, tables and long values into one list of values, in the order
// answer_put_buffer reads them. Only addresses are stored for the bytes, so the caller's data must
// stay unchanged until ask returns.
int32_t remote_put_buffer(void *user, const nnip_buffer_chain *buffer, const nnip_put_column *columns,
                          uint16_t column_count, const nnip_put_row *rows, uint16_t row_count,
                          const nnip_long_value *long_values, uint16_t long_count) {
    auto *source = static_cast<nnip_source *>(user);
    const auto bad = static_cast<int32_t>(NNIP_BAD_COUNT);
    // The free_bytes test keeps the length of the last segment, segment_size - free_bytes, from
    // wrapping below zero.
    if (!buffer || !buffer->first || buffer->free_bytes > buffer->segment_size) return bad;
    std::vector<nnms_value> v;
    uint32_t segments = uint32_t(buffer->segments_less_one) + 1;
    v.push_back({segments, 0, NNMS_SHORT});
    v.push_back({buffer->segment_size, 0, NNMS_LONG});
    const nnip_segment *segment = buffer->first;
    // The stated number of segments governs the walk. A chain that ends early is an error, and
    // segments beyond that number are not sent.
    for (uint32_t i = 0; i < segments; ++i, segment = segment->next) {
        if (!segment) return bad;
        uint32_t length = i + 1 < segments ? buffer->segment_size : buffer->segment_size - buffer->free_bytes;
        v.push_back({reinterpret_cast<uintptr_t>(segment->bytes), length, NNMS_RAW});
    }
    v.push_back({column_count, 0, NNMS_SHORT2});
    for (uint16_t i = 0; i < column_count; ++i) {
        const nnip_put_column &c = columns[i];
        v.push_back({c.word1, 0, NNMS_LONG});
        v.push_back({c.half, 0, NNMS_SHORT2});
        for (uint16_t h : c.halves) v.push_back({h, 0, NNMS_SHORT});
        v.push_back({c.word2, 0, NNMS_LONG});
        v.push_back({c.byte, 0, NNMS_BYTE});
    }
    static const char empty[] = "";
    v.push_back({row_count, 0, NNMS_SHORT});
    for (uint16_t i = 0; i < row_count; ++i) {
        const nnip_put_row &r = rows[i];
        // A null text is sent as a lone NUL with a zero text_word, because the row layout has a
        // text value in a fixed place.
        const char *text = r.text ? r.text : empty;
        v.push_back({r.text ? r.text_word : 0, 0, NNMS_LONG});
        v.push_back({r.half1, 0, NNMS_SHORT2});
        // The length includes the NUL, so the value is at least one byte long even for an empty
        // text.
        v.push_back({reinterpret_cast<uintptr_t>(text), static_cast<uint32_t>(std::strlen(text) + 1), NNMS_TEXT});
        for (uint16_t h : r.halves) v.push_back({h, 0, NNMS_SHORT2});
        for (uint8_t b : r.bytes) v.push_back({b, 0, NNMS_BYTE});
        v.push_back({r.half2, 0, NNMS_SHORT2});
        v.push_back({r.word2, 0, NNMS_LONG});
    }
    v.push_back({long_count, 0, NNMS_SHORT});
    for (uint16_t i = 0; i < long_count; ++i) {
        const nnip_long_value &l = long_values[i];
        v.push_back({l.piece_count, 0, NNMS_LONG});
        // Sent as given and not compared with the pieces here. The answering side adds up their
        // lengths and refuses the request if the sum differs.
        v.push_back({l.total_length, 0, NNMS_LONG});
        const nnip_long_piece *piece = l.pieces;
        for (uint32_t k = 0; k < l.piece_count; ++k, piece = piece->next) {
            if (!piece) return bad;
            v.push_back({reinterpret_cast<uintptr_t>(piece->bytes), piece->length, NNMS_RAW});
        }
    }
    return ask(source, 8, v);
}

// ---- the six operations ----

bool load_messages(nnip_record *record) {
    if (record->nnms) return true;
    snnl_process *self = snnl_process_of(record->vector);
    record->nnms = snnlpmldi(self, "nnmsini");
    if (!record->nnms) snnlpmgse(self, &record->status);
    return record->nnms != nullptr;
}

// Starts the service with the handlers of an already registered provider, so register_provider has
// to come first. A provider that is not registered is no error: the service is opened with null
// handlers.
int32_t run(nnip_record *record, const char *service, int32_t argc, char **argv, int32_t mode,
            const nnip_provider *provider, int32_t asynchronous) {
    if (!load_messages(record)) return static_cast<int32_t>(NNIP_NO_TABLE);
    const nnms_handler *handlers = nullptr;
    for (nnip_registration *r : record->registrations)
        if (r->provider == provider) handlers = r->handlers;
    auto open = reinterpret_cast<nnms_open_fn>(const_cast<void *>(record->nnms->entries[0]));
    int32_t r = open(static_cast<nnms_record *>(record->nnms->owner), service, argc, argv, handlers, mode, asynchronous);
    if (r != 0) {
        // The code from open is kept in status, while the caller gets the general NNIP_RUN_FAILED
        // and can ask for the detail.
        record->status = {static_cast<uint32_t>(r), 0, 0};
        return static_cast<int32_t>(NNIP_RUN_FAILED);
    }
    return 0;
}

// Returns the source's table, which is also its handle for close_source. No request is sent yet;
// the first goes out when a table function is called. Null means failure, with the reason in
// status.
const nnip_provider *open_source(nnip_record *record, snnl_manager_vector *requester, void *base, uint32_t offset) {
    if (!load_messages(record)) {
        // Replaces the message load_messages has just stored, so the caller sees the code of this
        // interface.
        record->status = {NNIP_NO_TABLE, 0, 0};
        return nullptr;
    }
    auto *source = new (std::nothrow) nnip_source;
    if (!source) {
        record->status = {NNIP_NO_MEMORY, 0, 0};
        return nullptr;
    }
    source->record = record;
    source->requester = requester;
    source->base = base;
    source->offset = offset;
    // Table functions get only this user pointer and cast it back to the source, so callers must
    // pass it on unchanged.
    source->table.user = source;
    source->table.describe_one = &remote_describe_one;
    source->table.describe = &remote_describe;
    source->table.fetch_one = &remote_fetch_one;
    source->table.fetch_rows = &remote_fetch_rows;
    source->table.get_two_texts = &remote_get_two_texts;
    source->table.get_list = &remote_get_list;
    source->table.put_texts = &remote_put_texts;
    source->table.put_buffer = &remote_put_buffer;
    record->sources.push_back(source);
    return &source->table;
}

// Makes a provider available to run. The handlers live inside the heap object, not in the record's
// vector, so adding further registrations does not move them.
int32_t register_provider(nnip_record *record, const nnip_provider *provider, uintptr_t) {
    if (!load_messages(record)) return static_cast<int32_t>(NNIP_NO_TABLE);
    auto *r = new (std::nothrow) nnip_registration;
    if (!r) return static_cast<int32_t>(NNIP_NO_MEMORY);
    r->record = record;
    r->provider = provider;
    const int32_t messages[8] = {1, 2, 3, 4, 6, 5, 7, 8};
    for (int i = 0; i < 8; ++i) r->handlers[i] = {messages[i], r, &provider_handler};
    // run passes the array without a length, so the final entry, with message -1 and no handler,
    // marks its end.
    r->handlers[8] = {-1, nullptr, nullptr};
    record->registrations.push_back(r);
    return 0;
}

// Finds the source by the address of its table, so a table not opened through this record is not
// deleted. The caller's pointer is set to null in either case, and closing a null table succeeds,
// so a repeated close through the same variable does nothing.
int32_t close_source(nnip_record *record, uintptr_t, const nnip_provider **table) {
    if (!table || !*table) return 0;
    auto at = std::find_if(record->sources.begin(), record->sources.end(),
                           [&](nnip_source *s) { return &s->table == *table; });
    if (at != record->sources.end()) {
        delete *at;
        record->sources.erase(at);
    }
    *table = nullptr;
    return 0;
}

// Removes the first registration for the provider and frees its handlers and scratch. No service
// that may still send requests to these handlers should be running at that point. An unknown
// provider counts as success.
int32_t unregister_provider(nnip_record *record, uintptr_t, const nnip_provider *provider) {
    auto at = std::find_if(record->registrations.begin(), record->registrations.end(),
                           [&](nnip_registration *r) { return r->provider == provider; });
    if (at != record->registrations.end()) {
        delete *at;
        record->registrations.erase(at);
    }
    return 0;
}

// Copies the whole status out and returns its code as well. Reading it does not clear it.
uint32_t status(nnip_record *record, snnl_status *out) {
    *out = record->status;
    return out->code;
}

// Callers pick an operation by its position and cast it back to its exact signature, so the order
// and parameter lists are part of the interface. The number of entries must agree with the value
// nnitini returns.
const void *const nnip_operations[6] = {
    reinterpret_cast<const void *>(&run),          reinterpret_cast<const void *>(&open_source),
    reinterpret_cast<const void *>(&register_provider), reinterpret_cast<const void *>(&close_source),
    reinterpret_cast<const void *>(&unregister_provider), reinterpret_cast<const void *>(&status),
};

}  // namespace

// Returns null when memory runs out. The scratch is for callers that use nnip_answer directly and
// must be freed only after the answer values are no longer needed.
nnip_scratch *nnip_scratch_new() { return new (std::nothrow) nnip_scratch; }
void nnip_scratch_free(nnip_scratch *scratch) { delete scratch; }

// Dispatches on the message number and leaves the scratch as it finds it, so whoever calls it must
// clear old blocks between answers. On success *count becomes the number of values to send back;
// messages 1, 6, 7 and 8 leave it unchanged. Messages 7 and 8 return no buffers and so need no
// scratch.
int32_t nnip_answer(const nnip_provider *provider, nnip_scratch *scratch, int32_t message, uint32_t *count,
                    nnms_value *values) {
    switch (message) {
    case 1: return answer_describe_one(provider, scratch, count, values);
    case 2: return answer_describe(provider, scratch, count, values);
    case 3: return answer_fetch(provider, scratch, false, count, values);
    case 4: return answer_fetch(provider, scratch, true, count, values);
    case 5: return answer_list(provider, scratch, count, values);
    case 6: return answer_two_texts(provider, scratch, count, values);
    case 7: return answer_put_texts(provider, count, values);
    case 8: return answer_put_buffer(provider, count, values);
    default: return static_cast<int32_t>(NNIP_BAD_COUNT);
    }
}

// A non-null context block is taken to be the record made by an earlier call and is reused, so its
// sources and registrations carry over.
int32_t nnitini(snnl_manager_vector *vector, void *context_block, int32_t mode, int32_t, char **out_table) {
    auto *record = static_cast<nnip_record *>(context_block);
    if (!record) {
        // The record holds C++ members: it lives in the context block's place as an object of
        // its own, which the process's context word names.
        record = new (std::nothrow) nnip_record;
        // A return of 0 means that no table was given out.
        if (!record) return 0;
        record->vector = vector;
        snnl_process *self = snnl_process_of(vector);
        *snnlpmgci(self) = record;
        // Frees whatever was never closed or unregistered. Tables and handler arrays handed out
        // before become invalid at this point.
        self->context_destroy = [](void *word) {
            auto *r = static_cast<nnip_record *>(word);
            for (nnip_source *s : r->sources) delete s;
            for (nnip_registration *g : r->registrations) delete g;
            delete r;
        };
    }
    // Only mode -1 asks for the table. Any other mode leaves *out_table untouched, though the
    // record has been created by then.
    if (mode != -1) return 0;
    *reinterpret_cast<void **>(out_table) = const_cast<void *>(static_cast<const void *>(nnip_operations));
    // The number of entries in nnip_operations.
    return 6;
}
