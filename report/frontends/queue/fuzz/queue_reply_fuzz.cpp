// Listing replies as the queue manager reads them: entries made from the input's bytes (any
// flags, states, statuses, units, times and texts that need not be UTF-8) become rows whose
// column texts are made and which every column's comparator sorts.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "queue_document.h"

namespace {

// Turns arbitrary input bytes into listing entries, then runs them through row making, column
// texts and sorting. The reader hands out numbers and texts from one advancing position, so the
// order of the calls decides which bytes land in which field. Input that runs out yields zeros and
// empty texts instead of stopping the run.
struct reader {
    const uint8_t *data;
    size_t size, at = 0;
    uint32_t word()
    {
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i)
            v = (v << 8) | (at < size ? data[at++] : 0);
        return v;
    }
    std::string text()
    {
        // The first byte modulo 48 is the length, and zero bytes become 'x' so that none cuts the
        // text short: 03 41 00 42 gives "AxB".
        const size_t n = at < size ? data[at++] % 48 : 0;
        std::string t;
        for (size_t i = 0; i < n && at < size; ++i)
            t += char(data[at++] ? data[at - 1] : 'x');
        return t;
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    reader in{data, size};
    const uint32_t flags = in.word();
    const int mode = int(in.word() % 3);
    std::vector<std::string> texts;
    // The entries keep bare pointers into these strings, so the vector must not reallocate. At
    // most 15 entries with 4 texts each need 60 places of the 64.
    texts.reserve(4 * 16);
    std::vector<yulct_queue_entry> entries(in.word() % 16);
    for (yulct_queue_entry &e : entries) {
        e.job_id = int32_t(in.word());
        e.kind = int32_t(in.word());
        e.number1 = int32_t(in.word());
        e.number2 = int32_t(in.word());
        e.status.tag = int32_t(in.word() % 12);
        e.status.number = int32_t(in.word());
        e.number3 = int32_t(in.word());
        e.unsigned_number = in.word();
        for (yulct_date &d : e.times) {
            // One word makes a date, with no check that it exists: 0x1F0C07E8 is year 2024, month
            // 12, day 31.
            const uint32_t w = in.word();
            d.year = int16_t(w & 0xFFFF);
            d.month = uint8_t(w >> 16);
            d.day = uint8_t(w >> 24);
        }
        for (char **field : {&e.text1, &e.text2, &e.text3, &e.status.text}) {
            texts.push_back(in.text());
            *field = texts.back().data();
        }
    }
    uint32_t waiting = 0;
    std::vector<std::unique_ptr<CQueueJob>> rows;
    for (const yulct_queue_entry &e : entries)
        rows.push_back(JobFromEntry(e, flags, mode, &waiting));
    // Borrowed pointers: rows owns the jobs and has to outlive the sorting.
    std::vector<CQueueJob *> order;
    for (auto &row : rows) {
        order.push_back(row.get());
        for (int column = 0; column <= 10; ++column)
            if (const char *t = row->ColumnText(column))
                (void)std::strlen(t);
    }
    for (int column = 0; column <= 10; ++column)
        for (int descending : {0, 1})
            SortRows(order, JobComparator(column), descending);
    return 0;
}
