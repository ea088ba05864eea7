// Lists of values of report parameters: the list query run on the run's connection with its
// rows as text, the display lines built from them (numbers right-aligned to their column's
// widest value, at most 1024 characters a line), and whether a value is in a list.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "db.h"
#include "runctl.h"
#include "k25_messages.h"

namespace {

// Turns a list query into display lines and a parallel list of first-column values. The fetch
// checks the query, opens a cursor and reads each row as text into temporary cells, widening the
// columns as it goes. Only when the last row is in are the widths final, so the lines are built in
// a second pass and the cells are freed after it. Lines and values are separate copies in the
// run's memory, which stay with the caller's lists until they are freed as texts.
enum { kCellSize = 4001 };

// A bind (":name") or lexical ("&name") reference outside quotes makes the query unusable
// as a list: its rows would depend on values the form has not got yet.
bool has_references(const char *query)
{
    // Holds the quote character that opened the current literal, so the other kind inside it does
    // not end it. A doubled quote closes and reopens at once: in 'it''s :x' the :x stays quoted,
    // while a bare :x or &1 counts as a reference.
    char quote = 0;
    for (const char *p = query; *p; ++p) {
        if (quote) {
            if (*p == quote)
                quote = 0;
        } else if (*p == '\'' || *p == '"') {
            quote = *p;
        } else if ((*p == ':' || *p == '&') &&
                   ((p[1] >= 'A' && p[1] <= 'Z') || (p[1] >= 'a' && p[1] <= 'z') || (p[1] >= '0' && p[1] <= '9'))) {
            return true;
        }
    }
    return false;
}

char *copy_cell(run_context *rc, const std::string &text)
{
    return rmem_strdup(rc, text.c_str());
}

// The cells hold the only pointers to their texts, so the texts go first, then each row's cells;
// the list itself is left to the caller.
void free_rows(run_context *rc, ca_list *rows, int32_t columns)
{
    for (int32_t i = 0; i < calpnitems(rc->ca, rows); ++i) {
        auto *cells = reinterpret_cast<lov_cell *>(calpitem(rc->ca, rows, i));
        for (int32_t c = 0; c < columns; ++c)
            rmem_free(rc, cells[c].text);
        rmem_free(rc, cells);
    }
}

// Whether a list query can give the list: not when empty, nor when it refers to bind or
// lexical references (781).
bool pform_lov_check_query(run_context *rc, const char *query)
{
    // A missing query is refused without a message, unlike one with references.
    if (!query || !*query)
        return false;
    if (has_references(query)) {
        err_report_message(rc, K25_LIST_OF_VALUES_QUERY_CANNOT_HOLD, nullptr);
        return false;
    }
    return true;
}

// One fetched row becomes a row of cells, each column's width grows to its text, and the
// first column's value (none for a null) joins the values; false without memory.
bool pform_lov_convert_row(run_context *rc, const std::vector<int16_t> &types,
                           const std::vector<std::vector<char>> &buffers, const std::vector<int16_t> &indicators,
                           std::vector<int32_t> &widths, ca_list *rows, ca_list *values)
{
    auto *cells = static_cast<lov_cell *>(rmem_alloc(rc, sizeof(lov_cell) * std::max<size_t>(types.size(), 1)));
    if (!cells)
        return false;
    for (size_t c = 0; c < types.size(); ++c) {
        // Type 96 is stored as 1; formatting treats only type 2 differently. The type is set
        // before the null test because formatting reads it for null cells too.
        const int16_t type = types[c] == 96 ? 1 : types[c];
        cells[c].type = type;
        if (indicators[c] < 0) {
            // A null first column still adds an entry, so that values stay in step with the rows.
            if (c == 0)
                calpinsert(rc->ca, values, -2, 0);
            continue;
        }
        const std::string text(buffers[c].data());
        cells[c].text = copy_cell(rc, text);
        cells[c].length = static_cast<int32_t>(text.size());
        widths[c] = std::max(widths[c], cells[c].length);
        // A second copy, since the cell's own text is freed with the rows while the values outlive
        // them.
        if (c == 0)
            calpinsert(rc->ca, values, -2, reinterpret_cast<uintptr_t>(copy_cell(rc, text)));
    }
    calpinsert(rc->ca, rows, -2, reinterpret_cast<uintptr_t>(cells));
    return true;
}

} // namespace

int32_t pform_lov_format_rows(run_context *rc, int32_t hide_first, int32_t columns, const int32_t *widths,
                              ca_list *rows, ca_list *lines, int32_t *cut)
{
    *cut = 0;
    for (int32_t r = 0; r < calpnitems(rc->ca, rows); ++r) {
        auto *cells = reinterpret_cast<const lov_cell *>(calpitem(rc->ca, rows, r));
        std::string line;
        bool full = false;
        // A lone column is shown even when hiding is asked for, as the line would otherwise be
        // empty.
        const int32_t first = hide_first && columns > 1 ? 1 : 0;
        // Keeps the line within LOV_LINE_MAX, so the subtraction below cannot wrap. With 1020
        // characters present, a part of 10 gives its first 4, sets the cut flag and makes later
        // parts no-ops; a line of exactly 1024 is not cut.
        auto put = [&](const std::string &part) {
            if (full)
                return;
            if (line.size() + part.size() > LOV_LINE_MAX) {
                line.append(part, 0, LOV_LINE_MAX - line.size());
                full = true;
                *cut = 1;
                return;
            }
            line += part;
        };
        for (int32_t c = first; c < columns && !full; ++c) {
            const std::string text = cells[c].text ? std::string(cells[c].text, static_cast<size_t>(cells[c].length)) : "";
            const size_t width = static_cast<size_t>(std::max(widths[c], 0));
            const size_t pad = width > text.size() ? width - text.size() : 0;
            // Type 2 is padded before its text, the rest after it. With widths 3 and 5, a type 2
            // "10" and a text "Sales" give " 10 - Sales"; the last column gets no trailing blanks.
            if (cells[c].type == 2) {
                put(std::string(pad, ' '));
                put(text);
            } else {
                put(text);
                if (c + 1 < columns)
                    put(std::string(pad, ' '));
            }
            // The dash follows the first column shown, which is the second one when the first is
            // hidden.
            if (c + 1 < columns)
                put(c == first ? " - " : "  ");
        }
        char *copy = rmem_strdup(rc, line.c_str());
        if (!copy || calpinsert(rc->ca, lines, -2, reinterpret_cast<uintptr_t>(copy)) != 0) {
            rmem_free(rc, copy);
            return 200;
        }
    }
    return 0;
}

int32_t pform_lov_fetch(run_context *rc, const char *query, const char *mask, int32_t hide_first, ca_list *lines,
                        ca_list *values)
{
    (void)mask;
    // A refused query returns 0 with both lists untouched, so 0 alone does not mean that rows were
    // read.
    if (!pform_lov_check_query(rc, query))
        return 0;
    auto *lda = static_cast<upi_logon_area *>(rc->database);
    if (!lda || !rc->connect_string) {
        err_report_message(rc, K25_THERE_IS_NO_DATABASE_CONNECTION, nullptr);
        return 504;
    }
    int cursor = 0;
    int code = upiopn(lda, &cursor, 0);
    if (code)
        return code;
    // From here the first error stays in code and makes the later steps skip, so that every path
    // reaches the cursor's close.
    code = upiosq(lda, cursor, query, -1);
    int select_count = 0, bind_count = 0;
    if (!code)
        code = upisct(lda, cursor, &select_count, &bind_count);
    std::vector<int16_t> types(static_cast<size_t>(std::max(select_count, 0)));
    // Sized once and not resized afterwards: the defines below hand out the addresses of these
    // buffers and indicators, and each fetch writes through them.
    std::vector<std::vector<char>> buffers(types.size(), std::vector<char>(kCellSize));
    std::vector<int16_t> indicators(types.size());
    std::vector<uint16_t> lengths(types.size());
    for (int i = 0; !code && i < select_count; ++i) {
        int size = 0, name_length = 0, display = 0;
        int16_t precision = 0, scale = 0, nulls = 0;
        code = upidsc(lda, cursor, i + 1, &size, &types[static_cast<size_t>(i)], nullptr, &name_length, &display,
                      &precision, &scale, &nulls);
        if (!code)
            code = upidfn(lda, cursor, i + 1, buffers[static_cast<size_t>(i)].data(), kCellSize, UPI_STRING,
                          &indicators[static_cast<size_t>(i)], nullptr, -1, &lengths[static_cast<size_t>(i)]);
    }
    if (!code)
        code = upiexe(lda, cursor);
    ca_list *rows = calpcreate(rc->ca, 0, nullptr);
    std::vector<int32_t> widths(types.size(), 0);
    while (!code && rows) {
        code = upifch(lda, cursor);
        // Running out of rows is the normal end, so the code returns to 0 and formatting goes
        // ahead. Any other code skips formatting, though values already added stay in the caller's
        // list.
        if (code == UPI_NO_DATA) {
            code = 0;
            break;
        }
        if (code)
            break;
        if (!pform_lov_convert_row(rc, types, buffers, indicators, widths, rows, values)) {
            code = 200;
            break;
        }
    }
    upicls(lda, cursor);
    int32_t cut = 0;
    if (!code && rows)
        code = pform_lov_format_rows(rc, hide_first, static_cast<int32_t>(types.size()), widths.data(), rows, lines,
                                     &cut);
    if (rows) {
        free_rows(rc, rows, static_cast<int32_t>(types.size()));
        calpdestroy(rc->ca, rows);
    }
    return code;
}

void pform_lov_contains(run_context *rc, ca_list *texts, const char *value, int32_t *found)
{
    *found = 0;
    // Stops at the first exact, case-sensitive match. A null value matches nothing, not even a
    // null entry, and a null list leaves found at 0.
    for (int32_t i = 0; texts && i < calpnitems(rc->ca, texts) && !*found; ++i) {
        auto *text = reinterpret_cast<const char *>(calpitem(rc->ca, texts, i));
        *found = text && value && std::strcmp(text, value) == 0;
    }
}

void pform_lov_free_texts(run_context *rc, ca_list *texts)
{
    if (!texts)
        return;
    // Frees the entries before the list that holds their pointers; this suits both the lines and
    // the values of a fetch.
    for (int32_t i = 0; i < calpnitems(rc->ca, texts); ++i)
        rmem_free(rc, reinterpret_cast<void *>(calpitem(rc->ca, texts, i)));
    calpdestroy(rc->ca, texts);
}
