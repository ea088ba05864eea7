// Decodes arbitrary bytes as a typed-message request and answers it as a registered data
// provider would (messages 1 to 8): the answering side must refuse every count, kind and size
// that does not fit its message before it allocates or fills anything.
#include <cstdint>
#include <cstring>
#include <vector>

#include "jorvane.h"

namespace {

// Stub callbacks play the data provider, and the fuzz entry point wires them into a provider
// record and hands nnip_answer a value vector built from the decoded input. The describe, fetch
// and text stubs write within the sizes they are told, so a buffer smaller than its stated size
// shows under the sanitizers. The put stubs only read, and trap when links, lengths or totals
// disagree. No stub keeps state or returns a failure, so a refusal comes from nnip_answer itself.
int32_t describe_one(void *, const char *, uint16_t, uint32_t *size, uint8_t *type, char *name, uint32_t *length,
                     uint8_t *, uint8_t *) {
    *size = 10;
    *type = 1;
    if (*length) name[0] = 'c';
    *length = *length ? 1 : 0;
    return 0;
}
int32_t describe(void *, const char *, uint16_t, uint16_t *count, uint32_t *sizes, uint8_t *types, char **names,
                 uint32_t *lengths, uint8_t *, uint8_t *) {
    for (uint16_t i = 0; i < *count; ++i) {
        sizes[i] = 10;
        types[i] = 1;
        // A length goes in as the buffer's size and comes back as the name's length, so a size of
        // 0 must leave the name untouched.
        if (lengths[i]) names[i][0] = 'c';
        lengths[i] = lengths[i] ? 1 : 0;
    }
    return 0;
}
int32_t fetch_one(void *, const char *, uint32_t, uint16_t n, const uint32_t *sizes, const uint8_t *, void **buffers,
                  uint32_t *lengths, int8_t *indicators) {
    for (uint16_t i = 0; i < n; ++i) {
        std::memset(buffers[i], 'v', sizes[i]);
        lengths[i] = sizes[i];
        indicators[i] = 0;
    }
    return 0;
}
int32_t fetch_rows(void *, const char *, uint32_t, uint16_t n, uint16_t *rows, const uint32_t *sizes, const uint8_t *,
                   void **buffers, uint32_t *lengths, int8_t *indicators) {
    // The cast keeps the product unsigned: 65535 columns by 65535 rows is 4294836225, which fits
    // 32 bits but not a signed int.
    for (uint32_t i = 0; i < uint32_t(n) * *rows; ++i) {
        std::memset(buffers[i], 'v', sizes[i]);
        lengths[i] = sizes[i];
        indicators[i] = 0;
    }
    return 0;
}
// Static storage, because get_list hands out the address and the entries must outlive the call.
const nnip_list_entry entries[2] = {{"a", 1, "bb", 2, 1}, {"", 0, "c", 1, 0}};
int32_t get_list(void *, const char *, uint16_t *count, const nnip_list_entry **out) {
    *count = 2;
    *out = entries;
    return 0;
}
int32_t two_texts(void *, char *first, uint32_t *first_size, char *, uint32_t *second_size) {
    if (*first_size) first[0] = 'x';
    *first_size = *first_size ? 1 : 0;
    *second_size = 0;
    return 0;
}
int32_t put_texts(void *, uint32_t, uint16_t count, const nnip_text *texts) {
    for (uint16_t i = 0; i < count; ++i)
        if (texts[i].length && !texts[i].text) __builtin_trap();
    return 0;
}

int32_t put_buffer(void *, const nnip_buffer_chain *chain, const nnip_put_column *, uint16_t, const nnip_put_row *rows,
                   uint16_t row_count, const nnip_long_value *longs, uint16_t long_count) {
    // Walk everything the request built: a wrong link or count shows under the sanitizers.
    uint32_t n = 0;
    for (const nnip_segment *g = chain->first; g; g = g->next) ++n;
    // Three segments are stored as 2. Widening before the addition lets 65535 stand for 65536
    // segments, and an empty chain always traps.
    if (n != uint32_t(chain->segments_less_one) + 1) __builtin_trap();
    for (uint16_t i = 0; i < row_count; ++i)
        if (rows[i].text && std::strlen(rows[i].text) > 0xFFFFFFF) __builtin_trap();
    for (uint16_t i = 0; i < long_count; ++i) {
        // 64 bits, so piece lengths that would wrap a 32-bit sum cannot match the total by
        // accident.
        uint64_t sum = 0;
        for (const nnip_long_piece *p = longs[i].pieces; p; p = p->next) sum += p->length;
        if (sum != longs[i].total_length) __builtin_trap();
    }
    return 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    nnms_header h;
    std::vector<nnms_item> items;
    if (nnms_decode(data, size, &h, &items) != 0) return 0;
    // The request vector as the receiving side builds it: the decoded inputs, then as many
    // output slots as the request says.
    std::vector<nnms_value> values;
    for (size_t i = 0; i < items.size(); ++i) {
        const nnms_item &item = items[i];
        nnms_value v;
        v.type = item.kind;
        v.length = item.length;
        v.value = item.bytes ? reinterpret_cast<uintptr_t>(item.bytes) : static_cast<uintptr_t>(item.number);
        values.push_back(v);
        // A vector's elements follow it in the list and are not values of the request: a vector of
        // 2 at index 0 makes index 3 the next value.
        if (item.kind == NNMS_VECTOR) i += item.length;
    }
    // A smaller request count would make the resize drop decoded inputs; the upper bound limits
    // what one input can allocate.
    if (h.request_count < values.size() || h.request_count > 100000) return 0;
    values.resize(h.request_count, nnms_value{0, 0, NNMS_OUTPUT});
    nnip_provider provider;
    provider.describe_one = &describe_one;
    provider.describe = &describe;
    provider.fetch_one = &fetch_one;
    provider.fetch_rows = &fetch_rows;
    provider.get_list = &get_list;
    provider.get_two_texts = &two_texts;
    provider.put_texts = &put_texts;
    provider.put_buffer = &put_buffer;
    nnip_scratch *scratch = nnip_scratch_new();
    uint32_t count = h.request_count;
    // A nonzero result is an ordinary refusal. On success the count to send back must fit the
    // vector that was passed in.
    if (nnip_answer(&provider, scratch, h.message, &count, values.data()) == 0 && count > h.request_count)
        __builtin_trap();
    nnip_scratch_free(scratch);
    return 0;
}
