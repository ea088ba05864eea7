// The data transfer cursor: reads a query's rows from a data provider (a provider record of
// the calling tool, or a remote data source over its conversation) instead of the database.
// It describes the query in steps of 30 columns, matches the columns with the ones the report
// expects, and fetches rows one at a time or in batches into buffers allocated once.
//
// Every count and length a provider gives back is checked against what was asked and against
// the buffer it belongs to before any byte is copied.
//
// Entry points: nndtnew, nndtget, nndtsmr, nndtnxt, nndtkep, nndtfre.
#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "ca_context.h"
#include "jorvane.h"
#include "liz.h"

// State of one open query. nndtnew describes the columns and allocates the buffers, nndtnxt
// refills them when next reaches in_batch and copies one row into the descriptors, nndtkep steps
// back one row, and nndtfre ends it. A fresh cursor has next and in_batch both equal to batch,
// which reads as a full batch already used up, so the first nndtnxt fetches. The query and source
// pointers are stored as given and must outlive the cursor.
struct nndt_cursor {
    const char *query = nullptr;
    ca_context *context = nullptr;
    // Descriptors, their names and values, and the columns array are allocated and freed here; row
    // buffers use context instead.
    ca_context *second = nullptr;
    uintptr_t caller = 0;
    const nnip_provider *source = nullptr;
    uint16_t column_count = 0;
    nndt_column **columns = nullptr;
    // True when the descriptors were built by nndtnew rather than passed in as expected ones.
    bool own_columns = false;
    // Highest number of rows to deliver; 0 means no limit.
    uint32_t limit = 0;
    uint32_t delivered = 0;
    uint32_t next = 0;
    uint32_t in_batch = 0;
    uint16_t batch = 1;
    std::vector<uint32_t> sizes;
    std::vector<uint8_t> types;
    std::vector<void *> buffers;
    std::vector<uint32_t> lengths;
    std::vector<int8_t> indicators;
};

namespace {

constexpr uint16_t STEP = 30;
constexpr uint32_t NAME_SIZE = 41;

// Returns the code it reports, so a failing path can report and return in one statement.
uint32_t failure(ca_context *c, uint32_t code) {
    caxer0push(c, code);
    return code;
}

// Types 1 and 8 carry one closing zero byte, which counts towards the delivered length and towards
// the test for long columns.
uint32_t terminator(uint8_t type) { return type == 1 || type == 8 ? 1 : 0; }

// A request for 0 bytes becomes 1, so a null result can be read as lack of memory.
void *allocate(ca_context *c, size_t n) { return c->allocate(c, n ? n : 1); }

// Both the return value and outcome must be 0. Since outcome starts at 1, a call that leaves it
// untouched counts as a mismatch.
bool same_name(ca_context *c, const char *a, const char *b) {
    int outcome = 1;
    return lizmcmp(c->langp, &c->global, a, LIZ_WHOLE, LIZ_FORM_C, b, LIZ_WHOLE, LIZ_FORM_C, LIZ_MODE_EXACT, &outcome) == 0 &&
           outcome == 0;
}

void free_row_buffers(nndt_cursor *k) {
    for (void *b : k->buffers)
        if (b) k->context->free(k->context, b);
    k->buffers.clear();
}

// Skips null entries, so it also works on an array that was only partly filled when nndtnew
// failed.
void free_own_columns(nndt_cursor *k) {
    if (!k->columns) return;
    for (uint16_t i = 0; i < k->column_count; ++i) {
        nndt_column *col = k->columns[i];
        if (!col) continue;
        if (col->name) k->second->free(k->second, col->name);
        if (col->value) k->second->free(k->second, col->value);
        k->second->free(k->second, col);
    }
    k->second->free(k->second, k->columns);
    k->columns = nullptr;
}

// Copies fetched entry `at` into the column descriptors.
uint32_t deliver_row(nndt_cursor *k, size_t row) {
    for (uint16_t i = 0; i < k->column_count; ++i) {
        nndt_column *col = k->columns[i];
        // Expected descriptors may stand in another order than the query's columns.
        uint16_t source = static_cast<uint16_t>(col->position - 1);
        // Entries lie row after row: with 3 columns, row 2 and position 2 give 2 * 3 + 1 = 7.
        size_t at = row * k->column_count + source;
        // A null column changes only its indicator; value and length keep what an earlier row left
        // there.
        if (k->indicators[at] < 0) {
            col->indicator = -1;
            continue;
        }
        col->indicator = 0;
        // The source's length is cut to the described size, because the row buffer was allocated
        // from that size.
        uint32_t length = std::min(k->lengths[at], k->sizes[source]);
        uint32_t end = terminator(col->type);
        // Long values are resized for each row, so the value pointer may change between rows and
        // must come from the second context's allocator.
        if (col->is_long) {
            auto *grown = static_cast<uint8_t *>(k->second->reallocate(k->second, col->value, length + end + 1));
            if (!grown) return failure(k->context, NNDT_SOURCE_FAILED);
            col->value = grown;
        } else if (!col->value) {
            return failure(k->context, NNDT_NO_VALUE);
        }
        std::memcpy(col->value, k->buffers[at], length);
        if (end) col->value[length] = 0;
        // The length includes the closing zero: three characters in a type 1 column give 4.
        col->length = length + end;
    }
    return 0;
}

}  // namespace

uint32_t nndtnew(ca_context *c, ca_context *second, const char *query, uintptr_t caller, const nnip_provider *source,
                 uint16_t batch, uint16_t expected_count, nndt_column **expected, nndt_cursor **out) {
    auto *k = new (std::nothrow) nndt_cursor;
    if (!k) return failure(c, NNDT_DESCRIPTOR_MEMORY);
    k->query = query;
    k->context = c;
    k->second = second;
    k->caller = caller;
    k->source = source;
    // A batch of 0 or 1 selects single-row fetching in nndtnxt.
    k->batch = batch < 2 ? 1 : batch;
    k->in_batch = k->next = k->batch;

    // Describe in steps of 30 columns.
    std::vector<uint32_t> sizes;
    std::vector<uint8_t> types, attributes1, attributes2;
    std::vector<std::vector<char>> names;
    for (;;) {
        // Column numbers start at 1, so the steps begin at 1, 31, 61. A query with 65 columns is
        // described as 30, 30 and 5; one with exactly 30 needs a second call, which may answer
        // that no more columns exist.
        uint16_t from = static_cast<uint16_t>(sizes.size() + 1);
        uint16_t asked = STEP;
        std::vector<uint32_t> step_sizes(STEP), name_lengths(STEP, NAME_SIZE - 1);
        std::vector<uint8_t> step_types(STEP), a1(STEP), a2(STEP);
        std::vector<std::vector<char>> step_names(STEP, std::vector<char>(NAME_SIZE, 0));
        std::vector<char *> name_pointers;
        for (auto &n : step_names) name_pointers.push_back(n.data());
        uint32_t r = source && source->describe
                         ? static_cast<uint32_t>(source->describe(source->user, query, from, &asked, step_sizes.data(),
                                                                  step_types.data(), name_pointers.data(),
                                                                  name_lengths.data(), a1.data(), a2.data()))
                         : NNDT_SOURCE_FAILED;
        if (r == NNIP_NO_MORE_COLUMNS) break;
        // The source may lower asked but not raise it, since the step arrays hold only 30 entries.
        if (r != 0 || asked > STEP) {
            delete k;
            return failure(c, NNDT_SOURCE_FAILED);
        }
        for (uint16_t i = 0; i < asked; ++i) {
            sizes.push_back(step_sizes[i]);
            types.push_back(step_types[i]);
            attributes1.push_back(a1[i]);
            attributes2.push_back(a2[i]);
            // At most 40 characters are kept, leaving the last of the 41 bytes for the zero.
            uint32_t n = std::min(name_lengths[i], NAME_SIZE - 1);
            step_names[i][n] = 0;
            names.push_back(step_names[i]);
        }
        // Stopping at 65505 or more keeps the count within 16 bits: full steps reach 65490, then
        // at most 65520.
        if (asked < STEP || sizes.size() >= 0xFFFF - STEP) break;
    }
    uint16_t n = static_cast<uint16_t>(sizes.size());
    if (expected && n != expected_count) {
        delete k;
        return failure(c, NNDT_COLUMN_COUNT);
    }
    k->column_count = n;
    k->sizes = sizes;
    k->types = types;

    // Undoes a partly built cursor. Expected descriptors remain the caller's, so in that case only
    // the array pointing to them is freed.
    auto fail_built = [&](uint32_t code) {
        free_row_buffers(k);
        if (k->own_columns) free_own_columns(k);
        else if (k->columns) second->free(second, k->columns);
        delete k;
        return failure(c, code);
    };
    k->columns = static_cast<nndt_column **>(allocate(second, sizeof(nndt_column *) * (n ? n : 1)));
    if (!k->columns) {
        delete k;
        return failure(c, NNDT_DESCRIPTOR_MEMORY);
    }
    // The cleanup relies on unfilled entries being null.
    std::memset(k->columns, 0, sizeof(nndt_column *) * (n ? n : 1));
    if (!expected) {
        k->own_columns = true;
        for (uint16_t i = 0; i < n; ++i) {
            auto *col = static_cast<nndt_column *>(allocate(second, sizeof(nndt_column)));
            if (!col) return fail_built(NNDT_DESCRIPTOR_MEMORY);
            *col = nndt_column{};
            k->columns[i] = col;
            col->position = static_cast<uint16_t>(i + 1);
            col->type = types[i];
            col->attribute1 = attributes1[i];
            col->attribute2 = attributes2[i];
            col->max_size = sizes[i];
            col->indicator = -1;
            size_t name_length = std::strlen(names[i].data());
            col->name = static_cast<char *>(allocate(second, name_length + 1));
            if (!col->name) return fail_built(NNDT_DESCRIPTOR_MEMORY);
            std::memcpy(col->name, names[i].data(), name_length + 1);
            // The sum is taken in 64 bits so that it cannot wrap. A type 1 column of size 65535
            // needs 65536 bytes and becomes long, while the same size without a terminator stays
            // ordinary. Long columns start with one byte and grow in deliver_row.
            if (uint64_t(terminator(types[i])) + sizes[i] > 0xFFFF) {
                col->is_long = 1;
                col->piece_size = 0xFFFF;
                col->value = static_cast<uint8_t *>(allocate(second, 1));
            } else {
                col->value = static_cast<uint8_t *>(allocate(second, uint64_t(sizes[i]) + 1));
            }
            if (!col->value) return fail_built(NNDT_DESCRIPTOR_MEMORY);
        }
    } else {
        // Each expected descriptor can serve one column only, so two query columns with the same
        // name need two descriptors.
        std::vector<bool> matched(expected_count, false);
        for (uint16_t i = 0; i < n; ++i) {
            uint16_t found = expected_count;
            for (uint16_t e = 0; e < expected_count && found == expected_count; ++e) {
                nndt_column *x = expected[e];
                if (matched[e] || !x || !x->name || !same_name(c, x->name, names[i].data())) continue;
                // Types must be equal, except that a type 11 column may also be delivered into a
                // type 1 descriptor.
                if (x->type == types[i] || (types[i] == 11 && x->type == 1)) found = e;
            }
            if (found == expected_count) return fail_built(NNDT_NO_MATCH);
            matched[found] = true;
            // The caller's descriptor is changed here, and stays changed if a later column finds
            // no match.
            expected[found]->position = static_cast<uint16_t>(i + 1);
            k->columns[i] = expected[found];
        }
    }
    // Row buffers: batch x columns values, each the column's maximum size plus one byte.
    size_t entries = size_t(k->batch) * n;
    k->buffers.assign(entries, nullptr);
    k->lengths.assign(entries, 0);
    k->indicators.assign(entries, -1);
    for (size_t e = 0; e < entries; ++e) {
        // These come from the first context, which is why free_row_buffers releases them through
        // it.
        k->buffers[e] = allocate(c, uint64_t(sizes[e % (n ? n : 1)]) + 1);
        if (!k->buffers[e]) return fail_built(NNDT_NO_MEMORY);
    }
    *out = k;
    return 0;
}

// Hands out the cursor's own array, not a copy. nndtnxt writes each row into these same
// descriptors.
uint32_t nndtget(nndt_cursor *k, uint16_t *count, nndt_column ***columns) {
    *count = k->column_count;
    *columns = k->columns;
    return 0;
}

// The limit must be set while no row counts as delivered, as nndtnxt sizes its fetches by it.
uint32_t nndtsmr(nndt_cursor *k, uint32_t limit) {
    if (k->delivered > 0) return failure(k->context, NNDT_LIMIT_LATE);
    k->limit = limit;
    return 0;
}

// On success row holds the row's number counted from 1, or -1 at the end, which also returns 0. On
// failure row is left unset.
uint32_t nndtnxt(nndt_cursor *k, int32_t *row) {
    uint16_t n = k->column_count;
    if (k->batch == 1) {
        if (k->next >= k->in_batch) {
            if (k->limit && k->delivered >= k->limit) {
                *row = -1;
                return 0;
            }
            // Entries the source does not fill in are then delivered as null instead of with the
            // previous row's data.
            std::fill(k->indicators.begin(), k->indicators.end(), int8_t(-1));
            int32_t r = k->source->fetch_one
                            ? k->source->fetch_one(k->source->user, k->query, k->delivered + 1, n, k->sizes.data(),
                                                   k->types.data(), k->buffers.data(), k->lengths.data(),
                                                   k->indicators.data())
                            : int32_t(NNDT_SOURCE_FAILED);
            // The counters stay as they are, so another call asks the source again.
            if (uint32_t(r) == NNIP_NO_MORE_ROWS) {
                *row = -1;
                return 0;
            }
            if (r != 0) return failure(k->context, NNDT_SOURCE_FAILED);
            k->in_batch = 1;
            k->next = 0;
        }
    } else if (k->next >= k->in_batch) {
        // Only a full batch can have rows after it.
        if (k->in_batch < k->batch) {
            *row = -1;
            return 0;
        }
        uint32_t asked = k->batch;
        // With a batch of 10 and a limit of 25 the requests are 10, 10 and 5. The comparison keeps
        // the unsigned subtraction from wrapping.
        if (k->limit) asked = std::min(asked, k->limit > k->delivered ? k->limit - k->delivered : 0);
        if (asked == 0) {
            *row = -1;
            return 0;
        }
        auto rows = static_cast<uint16_t>(asked);
        std::fill(k->indicators.begin(), k->indicators.end(), int8_t(-1));
        int32_t r = k->source->fetch_rows
                        ? k->source->fetch_rows(k->source->user, k->query, k->delivered + 1, n, &rows, k->sizes.data(),
                                                k->types.data(), k->buffers.data(), k->lengths.data(),
                                                k->indicators.data())
                        : int32_t(NNDT_SOURCE_FAILED);
        if (uint32_t(r) == NNIP_NO_MORE_ROWS || (r == 0 && rows == 0)) {
            // An empty batch counts as a short one, so later calls report the end without asking
            // the source.
            k->in_batch = 0;
            k->next = 0;
            *row = -1;
            return 0;
        }
        // More rows than asked for would not match the buffers, which hold one batch.
        if (r != 0 || rows > asked) return failure(k->context, NNDT_SOURCE_FAILED);
        k->in_batch = rows;
        k->next = 0;
    }
    // The counters advance only after a successful copy, so a failed row is still the next one.
    if (uint32_t r = deliver_row(k, k->next)) return r;
    ++k->next;
    ++k->delivered;
    *row = static_cast<int32_t>(k->delivered);
    return 0;
}

// Makes nndtnxt deliver the last row again from the buffers, without a fetch. It can be repeated
// back to the start of the current batch, but not into an earlier one. The delivered test covers a
// fresh cursor, whose next is not 0.
uint32_t nndtkep(nndt_cursor *k) {
    if (k->next == 0 || k->delivered == 0) return failure(k->context, NNDT_NOTHING_TO_KEEP);
    --k->next;
    --k->delivered;
    return 0;
}

// The cursor is gone afterwards, whatever the result. Without free_descriptors, descriptors built
// by nndtnew and their array stay allocated.
uint32_t nndtfre(nndt_cursor *k, int free_descriptors) {
    uint32_t result = 0;
    if (free_descriptors) {
        if (!k->columns) {
            result = failure(k->context, NNDT_NO_COLUMN);
        } else {
            // A missing descriptor is reported, but the rest is still freed.
            for (uint16_t i = 0; i < k->column_count; ++i)
                if (!k->columns[i]) result = failure(k->context, NNDT_NO_COLUMN);
            // Descriptors passed in as expected are freed too, so their names, values and the
            // records themselves must come from the second context.
            k->own_columns = true;
            free_own_columns(k);
        }
    } else if (!k->own_columns && k->columns) {
        // The caller's descriptors stay its own; the array that ordered them is the cursor's.
        k->second->free(k->second, k->columns);
    }
    free_row_buffers(k);
    delete k;
    return result;
}
