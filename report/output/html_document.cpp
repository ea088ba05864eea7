// The HTML writer's spine: its state, the output name and the names made from it, the
// document's head and end, each page's table, the report's and the page's HTML escapes and
// the output size.
//
// States: created -> named (html_writer_set_name) -> first page begun (file open, head
// written) -> pages begun and ended -> finished (file closed, frame set written) ->
// destroyed.
//
// The base path is cut at the last point of the file name itself: a point in a folder name
// is no extension. Escape files are looked up along the run's search path by their plain
// name only, so a report cannot copy an arbitrary file of the machine into its output.
#include "html_writer.h"

#include "run_context.h"
#include "k25_messages.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace {

bool is_separator(char c)
{
    return c == '\\' || c == '/';
}

// The most html_puts keeps before the file takes it.
constexpr size_t kPendingMost = 64 * 1024;

// Shared path of html_puts, put_literal and put_number. A failure kept in w->status is returned at
// once and nothing more is stored, so callers may go on writing after an error. With no file open
// the text is dropped and the result is 0. Otherwise it gathers in pending until 64 KiB are there.
uint32_t put_bytes(html_writer *w, const char *bytes, size_t length)
{
    if (w->status)
        return w->status;
    if (!w->output_file || !length)
        return 0;
    w->pending.append(bytes, length);
    return w->pending.size() >= kPendingMost ? html_flush_pending(w) : 0;
}

template <size_t N>
uint32_t put_literal(html_writer *w, const char (&text)[N])
{
    // N counts the literal's closing zero, which must not reach the file: "<tr>\n" has N = 6 and
    // writes 5 bytes.
    return put_bytes(w, text, N - 1);
}

// An attribute of a number, `name` holding its " name=": as "%d" writes the number, without
// the formatting call each cell of a page took for each of them.
template <size_t N>
uint32_t put_number(html_writer *w, const char (&name)[N], int value)
{
    // The name takes N - 1 bytes, which leaves 17 for the digits. The longest 32-bit int,
    // -2147483648, needs 11, so to_chars cannot run out of room and its error code is not looked
    // at.
    char text[N + 16];
    std::memcpy(text, name, N - 1);
    const auto end = std::to_chars(text + N - 1, text + sizeof text, value).ptr;
    return put_bytes(w, text, size_t(end - text));
}

// Runs from html_begin_page when no file is open. The names are derived before the head is written
// because the title shows base_name. On any failure the file is closed again and output_file is
// null.
uint32_t open_document(html_writer *w)
{
    scab_attributes attributes{};
    attributes.kind = SCAB_KIND_OPEN;
    attributes.mode = SCAB_MODE_CREATE | SCAB_MODE_WRITE | SCAB_MODE_TRUNCATE;
    w->output_file = scabcreate(w->memory, w->output_name.c_str(), &attributes);
    if (!w->output_file)
        return HTML_ERR_NAME;
    const std::string &name = w->output_name;
    size_t file_start = 0;
    for (size_t i = 0; i < name.size(); ++i)
        if (is_separator(name[i]))
            file_start = i + 1;
    // For "out/report.html" file_start is 4 and the point is at 10, giving base_path "out/report",
    // extension "html" and base_name "report". For "out.d/report" the point at 3 lies before
    // file_start 6, so the whole name is the base and the extension is "htm". A name ending in a
    // point also gets "htm".
    size_t point = name.rfind('.');
    if (point == std::string::npos || point < file_start) {
        w->base_path = name;
        w->extension = "htm";
    } else {
        w->base_path = name.substr(0, point);
        w->extension = point + 1 < name.size() ? name.substr(point + 1) : "htm";
    }
    w->base_name = w->base_path.substr(file_start);

    uint32_t status = 0;
    // A report escape with a value replaces the whole head, the opening html and body tags
    // included, so its text has to bring its own. In the chains below, ?: yields the first
    // non-zero status and skips the calls after it.
    if (w->before_report.kind && !w->before_report.value.empty())
        status = html_write_escape(w, w->before_report);
    else
        // The writer's own frame says which set its text is in (the databases' UTF-8, written
        // as it came) so that no browser has to guess it, and names the document.
        status = html_puts(w, "<html>\n<head>\n<meta http-equiv=\"Content-Type\" content=\"text/html; charset=UTF-8\">\n"
                              "<title>") ?:
                 html_write_text(w, w->base_name.data(), w->base_name.size()) ?:
                 html_puts(w, "</title>\n</head>\n<body bgcolor=\"#ffffff\">\n");
    // The creator comment goes straight to the file and not through pending. Without the flush
    // before it, it would land ahead of the head that is still waiting in memory.
    status = status ?: html_flush_pending(w) ?: html_write_creator_comment(w, w->output_file);
    if (!status && !w->comment.empty())
        status = html_puts(w, "<!-- " + w->comment + " -->\n");
    // The span and the form opened here stay open across all pages; html_finish_document closes
    // them in reverse order, form first.
    if (!status && w->page_direction == 2048)
        status = html_puts(w, "<span dir=rtl>\n");
    if (!status && w->form_mode == 1)
        status = html_write_form_start(w);
    // Nulling the handle keeps html_writer_destroy from closing the file a second time.
    if (status) {
        html_flush_pending(w);
        scabclose(w->memory, w->output_file);
        w->output_file = nullptr;
    }
    return status;
}

const html_escape *page_escape(const html_escape &own, const html_escape &report)
{
    // A page's own escape wins by its kind alone, even with an empty value. An empty text escape
    // therefore suppresses both the report's escape and, after the page, the rule that
    // html_end_page writes when this returns null. The report's escape counts only when it has a
    // value.
    if (own.kind)
        return &own;
    if (report.kind && !report.value.empty())
        return &report;
    return nullptr;
}

// Gaps of every row become filler cells, so that each row spans the page.
void html_fill_row_gaps(html_writer *w)
{
    for (int32_t r = 0; r <= w->last_row; ++r) {
        std::vector<html_cell> &cells = w->rows[size_t(r)].cells;
        // Empty rows stay empty, because write_table counts them as a run and makes one spacer of
        // them.
        if (cells.empty())
            continue;
        std::vector<html_cell> filled;
        filled.reserve(cells.size() * 2 + 1);
        // The cursor is the right edge of what has been placed so far, so the cells must be
        // ordered by left edge. On a page 100 wide, cells at 10 with extent 20 and at 50 with
        // extent 30 get fillers 0 to 10, 30 to 50 and 80 to 100. That is at most one filler before
        // each cell and one at the end, hence the room reserved.
        int32_t cursor = 0;
        for (size_t i = 0; i < cells.size(); ++i) {
            const html_cell &c = cells[i];
            if (cursor < c.left)
                filled.push_back({HTML_FIRST_ROW | HTML_LAST_ROW, uint16_t(cursor), uint16_t(c.left - cursor)});
            filled.push_back(c);
            int32_t right = c.left + c.extent;
            if (i + 1 == cells.size() && right < w->page_width)
                filled.push_back({HTML_FIRST_ROW | HTML_LAST_ROW, uint16_t(right), uint16_t(w->page_width - right)});
            cursor = right;
        }
        cells.swap(filled);
    }
}

// The column edges: the distinct right edges of the cells' first rows, in order; each cell
// spans the edges past its left edge up to its right edge.
std::vector<int32_t> html_count_columns(html_writer *w)
{
    // Needs the gaps filled first: then the fillers' right edges are in the list too, and a cell
    // that starts after a gap starts on a known edge.
    std::vector<int32_t> edges;
    for (int32_t r = 0; r <= w->last_row; ++r)
        for (const html_cell &c : w->rows[size_t(r)].cells)
            if (c.marks & HTML_FIRST_ROW)
                edges.push_back(c.left + c.extent);
    std::sort(edges.begin(), edges.end());
    edges.erase(std::unique(edges.begin(), edges.end()), edges.end());
    for (int32_t r = 0; r <= w->last_row; ++r)
        for (html_cell &c : w->rows[size_t(r)].cells)
            if (c.marks & HTML_FIRST_ROW) {
                // An edge equal to the left side belongs to the column before it, so both searches
                // go past equal values. With edges 10, 30, 50, a cell from 0 to 50 finds positions
                // 0 and 3 and spans 3 columns; one from 10 to 30 finds 1 and 2 and spans 1.
                auto from = std::upper_bound(edges.begin(), edges.end(), int32_t(c.left));
                auto to = std::upper_bound(edges.begin(), edges.end(), int32_t(c.left + c.extent));
                c.span = static_cast<uint16_t>(to - from);
            }
    return edges;
}

uint32_t html_write_column_widths(html_writer *w, const std::vector<int32_t> &edges)
{
    // A leading row without content fixes the width of each column, so that the colspans of later
    // rows have columns to refer to. Edges 10, 30, 50 become widths 10, 20, 20.
    uint32_t status = put_literal(w, "<tr>\n");
    int32_t previous = 0;
    for (int32_t e : edges) {
        status = status ?: put_number(w, "  <td width=", int(e - previous)) ?: put_literal(w, ">");
        previous = e;
    }
    return status ?: put_literal(w, "\n");
}

uint32_t write_table(html_writer *w)
{
    // The order matters: fillers change the cells, the edges are taken from the filled rows, and
    // the width row and the spacers' colspan are taken from the edges.
    html_fill_row_gaps(w);
    const std::vector<int32_t> edges = html_count_columns(w);
    char line[160];
    std::snprintf(line, sizeof line, "<table border=0 cellspacing=0 cellpadding=0 width=%ld>\n", long(w->page_width));
    uint32_t status = html_puts(w, line) ?: html_write_column_widths(w, edges);
    int32_t empty_run = 0;
    for (int32_t r = 0; r <= w->last_row && !status; ++r) {
        const html_row &row = w->rows[size_t(r)];
        if (row.cells.empty()) {
            ++empty_run;
            continue;
        }
        // A single empty row is dropped. A run of n becomes one spacer of height (n * 100 - 100) /
        // 9: 2 rows give 11, 10 rows give 100. The run is written only when a filled row follows,
        // so empty rows at the page's end leave nothing.
        if (empty_run >= 2) {
            std::snprintf(line, sizeof line, "<tr><td colspan=%d width=%d height=%d>\n", int(edges.size()),
                          int(w->page_width), int((empty_run * 100 - 100) / 9));
            status = html_puts(w, line);
        }
        empty_run = 0;
        // A row that shows a text or a field takes its height from the text: the report's lines,
        // which the grid gives one row or two by how they fall on it, then come out evenly. Only
        // rows without text keep the grid's height on their fillers.
        const bool shows_text = std::any_of(row.cells.begin(), row.cells.end(), [](const html_cell &c) {
            return (c.marks & 15) == HTML_TEXT || (c.marks & 15) == HTML_FIELD;
        });
        status = status ?: put_literal(w, "<tr valign=top>\n");
        for (const html_cell &c : row.cells) {
            // A cell continued from a row above is already covered by the rowspan of its first
            // row; writing it again would push the rest of the row to the right.
            if (!(c.marks & HTML_FIRST_ROW) || status)
                continue;
            int kind = c.marks & 15;
            status = put_literal(w, "  <td");
            if (c.extent > 0) {
                if (kind == HTML_TEXT || kind == HTML_FIELD)
                    status = status ?: html_write_cell_dir(w, c) ?: put_number(w, " width=", int(c.extent));
                else if (kind == HTML_FILLER && !shows_text)
                    status = status ?: put_literal(w, " height=11");
                if (c.span > 1)
                    status = status ?: put_number(w, " colspan=", int(c.span));
            }
            if (c.object) {
                // An object on rows 3 to 5 is written at r = 3 with a rowspan of 3.
                int32_t last = html_object_last_row(w, c.object, r);
                if (last > r)
                    status = status ?: put_number(w, " rowspan=", int(last - r + 1));
            }
            if (kind == HTML_TEXT || kind == HTML_FIELD)
                status = status ?: html_write_cell_align(w, c);
            status = status ?: put_literal(w, ">") ?: html_write_cell_content(w, c) ?: put_literal(w, "\n");
        }
    }
    return status ?: put_literal(w, "</table>\n");
}

} // namespace

uint32_t html_puts(html_writer *w, const std::string &text)
{
    return put_bytes(w, text.data(), text.size());
}

uint32_t html_flush_pending(html_writer *w)
{
    if (w->pending.empty())
        return w->status;
    // The first write error stays in w->status and stops every later write. The buffer is emptied
    // even then, so text that failed is not tried again.
    if (!w->status && w->output_file)
        w->status = scabwrite(w->memory, w->output_file, w->pending.data(), 1, w->pending.size(), nullptr);
    w->pending.clear();
    return w->status;
}

uint32_t html_write_creator_comment(html_writer *w, ca_buffered_file *file)
{
    // Writes past the pending buffer into whichever file is passed, so a caller with text pending
    // for that file has to flush first.
    char date[64];
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    // strftime leaves the buffer's content undefined when it returns 0, so the date is made empty
    // before it is used as a string.
    if (std::strftime(date, sizeof date, "%H:%M %a %b %d %r, %Y", &local) == 0)
        date[0] = '\0';
    std::string text = std::string("<!-- Created by Kestor/Quendal Tarvex ") + date + " -->\n";
    return scabwrite(w->memory, file, text.data(), 1, text.size(), nullptr);
}

uint32_t html_writer_create(ca_context *memory, run_context *rc, const html_options *options, html_writer **out)
{
    *out = nullptr;
    html_writer *w = new (std::nothrow) html_writer;
    if (!w)
        return HTML_ERR_NOMEM;
    w->memory = memory;
    w->rc = rc;
    if (options) {
        w->form_mode = options->form_mode;
        if (options->comment)
            w->comment = options->comment;
        if (options->form_mode == 1) {
            // The has_ flags keep a missing value apart from an empty one, since both end up as ""
            // in the text fields below. Outside form mode 1 these options are ignored.
            w->has_action = options->form_action != nullptr;
            w->has_submit = options->submit_label != nullptr;
            w->has_reset = options->reset_label != nullptr;
            w->form_action = options->form_action ? options->form_action : "";
            w->submit_label = options->submit_label ? options->submit_label : "";
            w->reset_label = options->reset_label ? options->reset_label : "";
            w->button_position = options->button_position;
        }
    }
    *out = w;
    return 0;
}

void html_writer_destroy(html_writer *w)
{
    if (!w)
        return;
    // A document that was never finished still gets its pending text and is closed, but its end
    // tags are not written.
    if (w->output_file) {
        html_flush_pending(w);
        scabclose(w->memory, w->output_file);
    }
    delete w;
}

uint32_t html_writer_set_name(html_writer *w, const char *name)
{
    w->output_name.clear();
    w->named = false;
    w->output_total = 0;
    // The direction is taken from right_to_left_layout here, so that flag must be set before the
    // name; a later change has no effect on this document.
    w->page_direction = w->right_to_left_layout ? 2048 : 1024;
    if (!name || !*name)
        return HTML_ERR_NAME;
    w->output_name = name;
    w->named = true;
    return 0;
}

uint32_t html_begin_page(html_writer *w, const html_page_info *info)
{
    if (!w->named)
        return HTML_ERR_NAME;
    if (!w->output_file) {
        uint32_t status = open_document(w);
        if (status)
            return status;
    }
    // A last_row of -1 means a page without rows; 5 asks for 6. The row list only grows and is
    // reused from page to page.
    size_t rows = info->last_row >= 0 ? size_t(info->last_row) + 1 : 0;
    try {
        if (w->rows.size() < rows)
            w->rows.resize(rows);
    } catch (const std::bad_alloc &) {
        html_flush_pending(w);
        scabclose(w->memory, w->output_file);
        w->output_file = nullptr;
        return w->rows.empty() ? HTML_ERR_NOMEM : HTML_ERR_GROW;
    }
    // Rows beyond this page's last one are cleared as well, so no cell of a longer earlier page is
    // left behind. Clearing page_objects frees the earlier page's records, so pointers to them end
    // here.
    for (html_row &row : w->rows)
        row.cells.clear();
    w->link_areas.clear();
    w->page_objects.clear();
    w->page_words[0] = info->words[0];
    w->page_words[1] = info->words[1];
    w->page_width = info->width;
    w->last_row = info->last_row;
    w->dropped = 0;
    return 0;
}

uint32_t html_end_page(html_writer *w)
{
    // Link areas are resolved before anything is written, while the cells can still take part.
    // Pictures come last, after the table and notes of the page.
    html_resolve_link_areas(w);
    uint32_t status = 0;
    if (const html_escape *before = page_escape(w->page_before, w->before_page))
        status = html_write_escape(w, *before);
    status = status ?: write_table(w);
    if (!status) {
        if (const html_escape *after = page_escape(w->page_after, w->after_page))
            status = html_write_escape(w, *after);
        else
            status = html_puts(w, "<hr size=5 noshade>\n");
    }
    // Objects that lay over others could not be shown in the page's table; the page says so.
    if (!status && w->dropped) {
        char note[96];
        std::snprintf(note, sizeof note, "<!-- %lu objects overlapping others are not shown on this page -->\n",
                      static_cast<unsigned long>(w->dropped));
        status = html_puts(w, note);
    }
    return status ?: html_write_pictures(w);
}

uint32_t html_write_escape(html_writer *w, const html_escape &escape)
{
    if (escape.kind == 1)
        return html_puts(w, escape.value);
    if (escape.kind != 2)
        return 0;
    const std::string &name = escape.value;
    // "logo.htm" passes; "../logo.htm", "c:logo.htm" and ".." do not, and are then handled like a
    // file that was not found.
    bool plain = !name.empty() && name.find_first_of("\\/:") == std::string::npos && name != "." && name != "..";
    char path[1024] = "";
    uint32_t size = sizeof path;
    ca_list *list = w->rc && w->rc->search_paths ? w->rc->search_paths[PATH_GENERAL] : nullptr;
    ca_buffered_file *file = nullptr;
    if (plain && w->rc && path_find_file(w->rc, list, name.c_str(), PATH_FILES | PATH_BARE, path, &size) != 0)
        file = scabopen(w->memory, path, "r");
    // A file that cannot be had does not stop the report: the message goes into the output as a
    // comment, and the result is that of writing it. The missing-file error is popped so that it
    // does not stay behind in the memory context.
    if (!file) {
        if (caxercode(w->memory) == SCAB_ERR_MISSING)
            caxerpop(w->memory);
        std::string text = w->rc ? msg_text(w->rc, K25_FILE_DOES_NOT_EXIST) : "";
        std::string::size_type at = text.find("$0");
        if (at != std::string::npos)
            text.replace(at, 2, name);
        char line[600];
        // The precision bounds the message: 15 characters before it, 511 of text and 5 after it
        // fit the 600 bytes.
        std::snprintf(line, sizeof line, "<!-- KVX-%04d: %.511s -->\n", 108, text.c_str());
        return html_puts(w, line);
    }
    char piece[1024];
    uint32_t status = 0;
    for (;;) {
        size_t got = 0;
        uint32_t read_status = scabread(w->memory, file, piece, sizeof piece, 1, &got);
        // What was read is written before the read's own status is looked at, so a last, shorter
        // piece is not lost.
        status = html_puts(w, std::string(piece, got));
        if (status || read_status || got < sizeof piece)
            break;
    }
    scabclose(w->memory, file);
    return status;
}

uint32_t html_finish_document(html_writer *w)
{
    // No page was begun, so there is nothing to close; the name stays set.
    if (!w->output_file)
        return 0;
    uint32_t status = 0;
    if (w->form_mode == 1)
        status = html_write_form_end(w);
    if (!status && w->page_direction == 2048)
        status = html_puts(w, "</span>\n");
    if (!status) {
        if (w->after_report.kind && !w->after_report.value.empty())
            status = html_write_escape(w, w->after_report);
        else
            status = html_puts(w, "</body></html>\n");
    }
    uint32_t size = 0;
    // The flush comes first in the chain so that it runs even after an earlier failure. The size
    // is asked only after it and before the close, when all bytes are in the file.
    status = html_flush_pending(w) ?: status;
    scabflush(w->memory, w->output_file);
    if (!status)
        status = scabfsize(w->memory, w->output_file, &size);
    w->output_total += size;
    uint32_t closed = scabclose(w->memory, w->output_file);
    w->output_file = nullptr;
    status = status ?: closed;
    // The frame set is written after the document is closed but before the names are cleared, so
    // they still hold during that call. Afterwards html_writer_set_name is needed before another
    // page can begin.
    if (!status && !w->bookmarks.empty())
        status = html_write_bookmark_frames(w);
    w->output_name.clear();
    w->named = false;
    w->base_path.clear();
    return status;
}

uint32_t html_announce_file(html_writer *w, const std::string &name)
{
    if (!w->rc)
        return 0;
    // The total is stored first so that the callback can read the current size from the run
    // context.
    w->rc->output_total = w->output_total;
    return w->rc->output_file ? uint32_t(w->rc->output_file(w->rc, name.c_str())) : 0;
}

uint32_t html_get_output_size(html_writer *w, uint32_t *size)
{
    *size = w->output_total;
    if (w->output_file) {
        uint32_t now = 0;
        // Pending text is written out first, or the open file would be reported too small by up to
        // the buffer's content. If the size cannot be read, only the total of finished files is
        // given.
        html_flush_pending(w);
        scabflush(w->memory, w->output_file);
        if (scabfsize(w->memory, w->output_file, &now) == 0)
            *size += now;
    }
    return 0;
}
