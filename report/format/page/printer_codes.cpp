// Printer codes in character mode: the lists of code numbers that an object sends before and
// after itself, parsed from texts of references ("&12", "&<12>", "&FIELD", "&<FIELD>"), and
// the codes inside a boilerplate's text, placed at the page cells where their text ended up.
#include <cstring>
#include <string>

#include "ca_context.h"
#include "page.h"
#include "run_context.h"

namespace {

uint32_t fail_memory(run_context *rc)
{
    caxer0push(rc->ca, CAXNM_ERR_ALLOC);
    return CAXNM_ERR_ALLOC;
}

bool is_letter(unsigned char b) { return (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z'); }
bool is_digit(unsigned char b) { return b >= '0' && b <= '9'; }
bool is_identifier(unsigned char b) { return is_letter(b) || is_digit(b) || b == '$' || b == '#' || b == '@' || b == '_'; }
bool is_blank(unsigned char b) { return b == ' ' || b == '\t'; }

// Both pointers point into the scanned text, so a reference is valid just as long as that text.
// For "&<12>", name points at the 1, length is 5 and name_length is 2.
struct reference {
    const unsigned char *ampersand;
    const unsigned char *name;
    size_t length;       // from the ampersand, brackets included
    size_t name_length;
    int kind;            // 0 identifier, 1 number
};

// The next reference from `at` to `end`; a candidate that fails is ordinary text.
bool scan_reference(const unsigned char *at, const unsigned char *end, reference *out)
{
    for (; at < end; ++at) {
        if (*at != '&' || at + 1 >= end)
            continue;
        const unsigned char *p = at + 1;
        bool bracketed = *p == '<';
        if (bracketed)
            ++p;
        if (p >= end || !(is_letter(*p) || is_digit(*p)))
            continue;
        // The first character decides the kind: "&12AB" is number 12 with length 3, and "AB" is
        // left behind as ordinary text.
        int kind = is_digit(*p) ? 1 : 0;
        const unsigned char *name = p;
        while (p < end && (kind ? is_digit(*p) : is_identifier(*p)))
            ++p;
        size_t name_length = static_cast<size_t>(p - name);
        if (bracketed) {
            // An unclosed bracket drops the candidate, but the search goes on from the byte after
            // its ampersand, so "&<A&5" still gives number 5.
            if (p >= end || *p != '>')
                continue;
            ++p;
        }
        *out = {at, name, static_cast<size_t>(p - at), name_length, kind};
        return true;
    }
    return false;
}

}  // namespace

uint32_t prcode_list_new(run_context *rc, prcode_list **out)
{
    *out = static_cast<prcode_list *>(rmem_alloc(rc, sizeof(prcode_list)));
    if (!*out)
        return fail_memory(rc);
    (*out)->codes = static_cast<uint16_t *>(rmem_alloc(rc, 1));
    // Even an empty list owns a block, which prcode_list_append later resizes. Without that block
    // the header is freed too and the caller gets null.
    if (!(*out)->codes) {
        rmem_free(rc, *out);
        *out = nullptr;
        return fail_memory(rc);
    }
    return 0;
}

uint32_t prcode_list_append(run_context *rc, prcode_list *list, uint16_t code)
{
    // A full list drops further codes and reports success; counting on would wrap the 16-bit count
    // to 0.
    if (list->count == UINT16_MAX)
        return 0;
    // The new block goes into a local first, so on failure the list keeps its old pointer and
    // count.
    auto *codes = static_cast<uint16_t *>(rmem_realloc(rc, list->codes, (list->count + 1u) * sizeof(uint16_t)));
    if (!codes)
        return fail_memory(rc);
    list->codes = codes;
    list->codes[list->count++] = code;
    return 0;
}

// On failure the codes copied so far stay in *out, for the caller to free.
uint32_t prcode_list_copy(run_context *rc, const prcode_list *list, prcode_list **out)
{
    if (uint32_t status = prcode_list_new(rc, out))
        return status;
    for (uint16_t i = 0; i < list->count; ++i)
        if (uint32_t status = prcode_list_append(rc, *out, list->codes[i]))
            return status;
    return 0;
}

void prcode_list_free(run_context *rc, prcode_list *list)
{
    if (!list)
        return;
    rmem_free(rc, list->codes);
    rmem_free(rc, list);
}

uint32_t prcode_next_code(run_context *, prcode_scanner *scanner, const prcode_name_table *names, int16_t *code,
                          int32_t *found)
{
    *found = 0;
    while (scanner->position < scanner->end && is_blank(*scanner->position))
        ++scanner->position;
    if (scanner->position >= scanner->end)
        return 0;
    reference ref{};
    if (!scan_reference(scanner->position, scanner->end, &ref))
        return 0;
    std::string name(reinterpret_cast<const char *>(ref.name), ref.name_length);
    if (ref.kind == 0) {
        uint32_t status = 0;
        // A name that cannot be resolved ends the scan, since found stays 0: with FOO unknown,
        // "&12 &FOO &7" parses to the single code 12.
        if (!names || !names->find || !names->find(names->data, name.c_str(), code, &status))
            return status;
    } else {
        // Digits beyond what a code can hold keep the number at its largest.
        uint32_t value = 0;
        // The test before each multiplication keeps value at 655349 or less, far from overflow.
        // "70000" still leaves the loop as 70000, so the next line clamps once more. The result
        // carries the bits of an unsigned code: 65535 is handed over as -1, and prcode_parse casts
        // it back.
        for (char c : name)
            value = value >= 65535 ? 65535 : value * 10 + static_cast<uint32_t>(c - '0');
        *code = static_cast<int16_t>(static_cast<uint16_t>(value > 65535 ? 65535 : value));
    }
    scanner->position = ref.ampersand + ref.length;
    *found = 1;
    return 0;
}

// Text without references gives an empty list, not null. On an error *out holds the codes read so
// far and is the caller's to free.
uint32_t prcode_parse(run_context *rc, const char *text, const prcode_name_table *names, prcode_list **out)
{
    if (uint32_t status = prcode_list_new(rc, out))
        return status;
    prcode_scanner scanner{reinterpret_cast<const unsigned char *>(text),
                           reinterpret_cast<const unsigned char *>(text) + std::strlen(text)};
    for (;;) {
        int16_t code = 0;
        int32_t found = 0;
        if (uint32_t status = prcode_next_code(rc, &scanner, names, &code, &found))
            return status;
        if (!found)
            return 0;
        if (uint32_t status = prcode_list_append(rc, *out, static_cast<uint16_t>(code)))
            return status;
    }
}

uint32_t prcode_build_lists(run_context *rc, const char *object_before, const char *object_after,
                            const char *instance_before, const char *instance_after, const prcode_name_table *names,
                            prcode_list **before, prcode_list **after)
{
    // The old lists are freed here, so on entry both pointers must be null or own a list. Nulling
    // them before parsing keeps a freed list from being reached after an early return.
    prcode_list_free(rc, *before);
    prcode_list_free(rc, *after);
    *before = nullptr;
    *after = nullptr;
    // The instance's text replaces the object's whenever it is given, even if it holds no
    // reference; the list is then empty.
    const char *before_text = instance_before ? instance_before : object_before;
    const char *after_text = instance_after ? instance_after : object_after;
    if (before_text)
        if (uint32_t status = prcode_parse(rc, before_text, names, before))
            return status;
    if (after_text)
        if (uint32_t status = prcode_parse(rc, after_text, names, after))
            return status;
    return 0;
}

// Walks lines and codes together. The index into the codes just moves forward, so the codes must
// be sorted by segment and, within one, by run, and the lines by segment.
uint32_t chr_place_text_printer_codes(run_context *rc, page_buffer *page, const chr_text_code *codes,
                                      int32_t code_count, const chr_segment *segments, chr_line *lines,
                                      int32_t line_count, int32_t width, uint32_t text_flags, int32_t x, int32_t y,
                                      int32_t mirrored)
{
    int32_t first = page->first_row > y ? page->first_row - y : 0;
    int32_t last = y + line_count > page->end_row ? page->end_row - y : line_count;
    if (first >= last)
        return 0;
    int32_t entry = 0;
    while (entry < code_count && codes[entry].segment < lines[first].segment)
        ++entry;
    for (int32_t i = first; i < last && entry < code_count; ++i) {
        chr_line &line = lines[i];
        if (line.segment != codes[entry].segment || line.byte_length == 0)
            continue;
        // With width 10 and a line of 6, d is 4: the offset is 2 when centred and 4 at the right.
        // Mirroring swaps the left and right cases, because the column itself is mirrored on
        // insertion.
        int32_t d = width - line.width;
        int32_t offset = (text_flags & CHR_TEXT_CENTRE) ? d / 2
                       : (text_flags & CHR_TEXT_RIGHT) ? (mirrored ? 0 : d)
                                                       : (mirrored ? d : 0);
        line.offset = offset;
        int32_t column = x + offset;
        const chr_style_run *runs = segments[line.segment].runs;
        uint16_t run = line.run, left = line.run_left;
        int32_t gaps = line.gaps, q = 0, r = 0, counter = 0, period = 0;
        // A justified line is wider than its bytes, and its gaps share the extra cells. With 5
        // gaps and 7 extra cells, q is 1, r is 2 and period is 2, so gaps 2 and 4 get one more.
        // With 8 extra cells r is 3, and gaps 1, 3 and 5 get it.
        if (gaps > 0) {
            int32_t extra = line.width - line.byte_length;
            q = extra / gaps;
            r = extra % gaps;
            period = r == 0 ? 0 : gaps < 2 * r ? gaps / (gaps - r) : gaps / r;
        }
        bool previous_blank = false;
        for (int32_t k = 0; k < line.byte_length && entry < code_count; ++k) {
            bool blank = line.cursor[k] == ' ';
            // Adjacent blanks are one gap: just the first of them widens the column.
            if (gaps > 0 && blank && !previous_blank) {
                ++counter;
                column += q;
                if (r > 0) {
                    int32_t place = (counter - 1) % period + 1;
                    column += gaps < 2 * r ? (place < period ? 1 : 0) : (place == period ? 1 : 0);
                }
            }
            previous_blank = blank;
            if (column < page->width)
                ++column;
            if (left > 0)
                --left;
            if (left > 0)
                continue;
            // The run is used up: its codes go to the cell that follows it.
            while (entry < code_count && codes[entry].segment == line.segment && codes[entry].run == run) {
                int32_t at = mirrored ? page->width - 1 - column : column;
                if (uint32_t status = page_insert_sorted(rc, page, codes[entry].number, y + i, at, 2))
                    return status;
                ++entry;
            }
            if (entry < code_count && codes[entry].segment != line.segment)
                break;
            // A run of length 0 ends the array, so runs[run + 1] is read just after runs[run] has
            // proved not to be the end.
            if (runs && runs[run].length != 0 && runs[run + 1].length != 0) {
                ++run;
                left = runs[run].length;
            }
        }
    }
    return 0;
}

uint32_t page_insert_printer_codes(run_context *rc, page_buffer *page, const prcode_list *before,
                                   const prcode_list *after, const chr_rect *rect)
{
    // A right-to-left page is printed mirrored, so what comes before the object is at its
    // right edge there. The codes after it go to the cell after it: the writer sends a cell's
    // codes before its character, so at its last cell they would come before its last one.
    const chr_settings *s = page->settings;
    const bool mirrored = s && fmt_dest_is_device(s) && fmt_mirror_pages(s);
    // The rectangle is half open, and mirroring swaps its edges: columns 10 to 30 on a page 80
    // wide become 50 to 70.
    const int32_t left = mirrored ? page->width - rect->x2 : rect->x1;
    const int32_t right = mirrored ? page->width - rect->x1 : rect->x2;
    for (int32_t row = rect->y1; row < rect->y2; ++row) {
        // The whole list is repeated on each row of the object, and a null list counts as empty.
        for (uint16_t i = 0; before && i < before->count; ++i)
            if (uint32_t status = page_insert_sorted(rc, page, before->codes[i], row, left, 1))
                return status;
        for (uint16_t i = 0; after && i < after->count; ++i)
            if (uint32_t status = page_insert_sorted(rc, page, after->codes[i], row, right, 0))
                return status;
    }
    return 0;
}
