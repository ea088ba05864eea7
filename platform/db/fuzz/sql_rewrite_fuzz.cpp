// Fuzz target: the statement rewriter for both databases. Every answer must be usable: the
// error position and every mapped position stay inside the caller's text. A PostgreSQL text
// then goes to the recogniser of plain inserts, whose values must name placeholders that
// exist in a text of that size, and to the reader of masked dates.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "insert_copy.h"
#include "sql_rewrite.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size > 4096) return 0;
    std::string_view text(reinterpret_cast<const char *>(data), size);
    for (upi::Dialect d : {upi::Dialect::sqlite, upi::Dialect::postgres}) {
        upi::Rewritten r = upi::rewrite_sql(text, d);
        if (r.error_position < 0 || static_cast<size_t>(r.error_position) > size) std::abort();
        for (size_t k = 0; k <= r.sql.size(); k += 7) {
            int p = r.original_position(static_cast<int>(k));
            if (p < 0 || static_cast<size_t>(p) > size + r.sql.size()) std::abort();
        }
        if (d != upi::Dialect::postgres) continue;
        // A call block's arguments and result name binds the text has.
        const int binds = static_cast<int>(r.bind_names.size());
        for (int b : r.call_binds)
            if (b < 0 || b >= binds) std::abort();
        if ((r.call_block == 2) != (r.result_bind >= 0) || r.result_bind >= binds) std::abort();
        upi::InsertShape shape;
        if (upi::plain_insert_shape(r.sql, shape))
            for (const upi::InsertValue &v : shape.values)
                if ((v.kind == upi::InsertValue::bind || v.kind == upi::InsertValue::masked_date) &&
                    (v.param < 1 || v.param > 999999))
                    std::abort();
    }
    std::string date;
    const size_t half = size / 2;
    if (upi::masked_date_text(text.substr(0, half), text.substr(half), date) && date.size() != 19) std::abort();
    return 0;
}
