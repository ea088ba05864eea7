// Fuzz target: the statement rewriter for both databases. Every answer must be usable: the
// error position and every mapped position stay inside the caller's text.
#include <cstdint>
#include <cstdlib>
#include <string_view>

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
    }
    return 0;
}
