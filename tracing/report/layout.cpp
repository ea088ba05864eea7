// The text layout library: fields into line groups, groups onto pages of report files.
//
// Invariants:
//  1. A line's characters 1..used are valid and are all that is printed of it.
//  2. A page context holds at most one open file, and the run's table of open files holds
//     at most EPCL_OPEN_FILES of them; a context whose file was closed to make room opens
//     it again in append mode at its next write.
//  3. lines left counts down from the page length minus 3 at each page start; a group with
//     a new-page callback starts a new page when it reaches 0.
#include <cstdlib>
#include <cstring>
#include <string>

#include "core.h"
#include "epcbase.h"
#include "epclb.h"

namespace {

// The run date of every page header, formatted once per thread.
thread_local std::string t_run_date;

[[noreturn]] void fatal(int32_t message, int code)
{
    epcerrlog(message);
    std::exit(code);
}

// Copies the text into a heap descriptor that the caller releases with epclb_free_desc. There is
// no terminating zero, so readers must go by length; null means that memory ran out.
epcldesc *new_desc(const char *chars, size_t length)
{
    auto *d = static_cast<epcldesc *>(std::calloc(1, sizeof(epcldesc)));
    if (!d)
        return nullptr;
    // The length is kept in 16 bits, so a longer text is cut: 70000 characters become 65535
    // instead of wrapping to 4464.
    length = length > 65535 ? 65535 : length;
    d->chars = static_cast<char *>(std::malloc(length ? length : 1));
    if (!d->chars) {
        std::free(d);
        return nullptr;
    }
    std::memcpy(d->chars, chars, length);
    d->length = uint16_t(length);
    d->type = EPCL_TEXT;
    d->storage = EPCL_OWNED;
    return d;
}

// calloc leaves used at 0 and next null. desc.length is the line's capacity here, not its text
// length, and the characters stay uninitialised until epclbifld writes or blanks them.
epclline *new_line(uint16_t width)
{
    auto *l = static_cast<epclline *>(std::calloc(1, sizeof(epclline)));
    if (!l)
        return nullptr;
    l->desc.chars = static_cast<char *>(std::malloc(width ? width : 1));
    if (!l->desc.chars) {
        std::free(l);
        return nullptr;
    }
    l->desc.length = width;
    l->desc.type = EPCL_TEXT;
    l->desc.storage = EPCL_OWNED;
    return l;
}

void write_line(epclpage *page, const char *chars, size_t length)
{
    FILE *f = vur__open_report_file(page, "ab+");
    if (!f || std::fwrite(chars, 1, length, f) != length)
        fatal(224, 14);
    std::fputc('\n', f);
}

void place_text(const epclfield *field, const char *chars, size_t length)
{
    const epcldesc d = {uint16_t(length > 65535 ? 65535 : length), EPCL_TEXT, EPCL_FIXED, const_cast<char *>(chars)};
    epclbifld(field, &d, nullptr, 0);
}

} // namespace

extern "C" {

void epclb_free_desc(epcldesc *desc)
{
    if (!desc || desc->storage != EPCL_OWNED)
        return;
    std::free(desc->chars);
    std::free(desc);
}

// Frees the lines but keeps width, spacing and callback, so the group can be filled again: the
// next epclbifld makes a new first line.
void epclb_empty_group(epclgroup *group)
{
    for (epclline *l = group->first; l;) {
        epclline *next = l->next;
        std::free(l->desc.chars);
        std::free(l);
        l = next;
    }
    group->first = nullptr;
    group->line_count = 0;
}

// Also works on a page that was never set up, whose files table is null, and on one already
// closed. The table entry is cleared so that a later eviction does not reach a page that no longer
// exists.
void epclb_close_page(epclpage *page)
{
    if (page->file) {
        std::fclose(page->file);
        page->file = nullptr;
    }
    for (int i = 0; page->files && i < EPCL_OPEN_FILES; ++i)
        if (page->files[i] == page)
            page->files[i] = nullptr;
    epclb_empty_group(&page->header.a);
    epclb_empty_group(&page->header.b);
    epclb_free_desc(page->header.label);
    page->header.label = nullptr;
}

epcldesc *epclbmessage(int32_t number)
{
    char text[255] = {};
    epcmsb_copy_msg(number, text, sizeof text);
    return new_desc(text, strnlen(text, sizeof text));
}

epcldesc *epclcl_t(int32_t number)
{
    char text[16];
    const int n = std::snprintf(text, sizeof text, "%d", int(number));
    return new_desc(text, size_t(n));
}

// A null date means the current time. A failure is logged and gives an empty descriptor; null is
// left to mean that memory ran out.
epcldesc *epclbfmtdate(const uint8_t *date, const epcldesc *, int32_t long_form, void *)
{
    uint8_t now[7];
    if (!date) {
        if (core_current_date_value(now) != 0) {
            epcerrlog(226);
            return new_desc("", 0);
        }
        date = now;
    }
    char text[255];
    const int n = core_date_to_text(date, long_form ? "DD-MON-YY hh24:mi:ss" : "hh24:mi:ss", text, sizeof text - 1);
    if (n <= 0) {
        epcerrlog(226);
        return new_desc("", 0);
    }
    return new_desc(text, size_t(n));
}

// Writes a text into the field's columns, going on to further lines where it wraps or holds
// newlines. text wins over counted when both are given. An empty text or a negative counted length
// returns early and leaves the field's present characters.
void epclbifld(const epclfield *field, const epcldesc *text, const epclctext *counted, uint32_t flags)
{
    const char *chars = text ? text->chars : counted ? counted->chars : nullptr;
    size_t length = text ? text->length : counted && counted->length > 0 ? size_t(counted->length) : 0;
    if (!chars || length == 0)
        return;
    const size_t W = field->width, C = field->column;
    int mode = field->mode;
    // In this mode a text that is too long becomes a field full of stars: 12345 in width 3 prints
    // ***. The field copy uses EPCL_CUT so that the inner call does not come back here.
    if (mode == EPCL_STARS) {
        if (length > W) {
            const std::string stars(W, '*');
            epclfield cut = *field;
            cut.mode = EPCL_CUT;
            place_text(&cut, stars.c_str(), stars.size());
            return;
        }
        mode = EPCL_CUT;
    }
    epclgroup *g = field->group;
    if (!g->first) {
        g->first = new_line(g->width);
        if (!g->first)
            return;
        g->line_count = g->line_count > 1 ? g->line_count : 1;
    }
    // Cutting limits the characters, not the lines: a newline inside the kept part still moves the
    // rest to the next line.
    if (mode == EPCL_CUT && length > W)
        length = W;
    std::string s(chars, length);
    epclline *line = g->first;
    uint16_t lines = 0, made = 0;
    for (epclline *l = g->first; l; l = l->next)
        ++made;
    size_t pos = 0;
    while (pos < length && line) {
        const size_t rest = length - pos;
        size_t piece;
        if ((flags & EPCL_AS_IS) && rest <= W) {
            piece = rest;
        } else {
            piece = rest < W ? rest : W;
            if (!(flags & EPCL_AS_IS)) {
                // A newline ends the piece and becomes a blank, as does a carriage return before
                // it. In width 10, ab, newline, cd gives a piece of 3 and then cd on the next
                // line.
                for (size_t k = 0; k < piece; ++k)
                    if (s[pos + k] == '\n') {
                        s[pos + k] = ' ';
                        if (k > 0 && s[pos + k - 1] == '\r')
                            s[pos + k - 1] = ' ';
                        piece = k + 1;
                        break;
                    }
            }
        }
        size_t first;
        // Column 5, width 4 and a piece of 2 characters give first 5 for left, 7 for right and 6
        // for centre.
        switch (field->justification) {
        case EPCL_LEFT: first = C; break;
        case EPCL_RIGHT: first = C + W - piece; break;
        case EPCL_CENTRE: first = C + (W - piece) / 2; break;
        default: fatal(240, 11);
        }
        const size_t last = first + piece - 1;
        const size_t width = line->desc.length;
        if (first < 1 || first > width)
            fatal(241, 12);
        if (last > width || C + W - 1 > width)
            fatal(241, 13);
        char *out = line->desc.chars;
        // Characters past used were never set, so a gap before the piece is blanked: used 3 and
        // first 7 blank positions 4 to 6. Otherwise the field's own columns before the piece are
        // cleared of older text.
        if (line->used < first - 1)
            std::memset(out + line->used, ' ', first - 1 - line->used);
        else if (first > C)
            std::memset(out + C - 1, ' ', first - C);
        std::memcpy(out + first - 1, s.data() + pos, piece);
        // Older text behind the piece is cleared up to the field's end: with a field from 5 to 8,
        // a piece ending at 6 and used 20, positions 7 and 8 are blanked and 9 to 20 stay.
        if (line->used > last)
            std::memset(out + last, ' ', C + W - 1 - last);
        line->used = uint16_t(line->used > last ? line->used : last);
        ++lines;
        pos += piece;
        while (pos < length && s[pos] == ' ')
            ++pos;
        if (pos < length) {
            // Lines left by an earlier, longer text are reused before a new one is made. If the
            // allocation fails, line becomes null and the loop ends with the rest of the text
            // dropped.
            if (!line->next) {
                line->next = new_line(g->width);
                if (line->next)
                    ++made;
                g->line_count = g->line_count > made ? g->line_count : made;
            }
            line = line->next;
        }
    }
    g->line_count = g->line_count > lines ? g->line_count : lines;
}

// Returns the page's file, opening it when needed; mode has no effect on a file already open. When
// the table is full, the page with the lowest page number gives up its file. Callers must test for
// null.
FILE *vur__open_report_file(epclpage *page, const char *mode)
{
    if (page->file)
        return page->file;
    int free_entry = -1, lowest = -1;
    for (int i = 0; i < EPCL_OPEN_FILES; ++i) {
        if (!page->files[i]) {
            free_entry = i;
            break;
        }
        if (lowest < 0 || page->files[i]->number < page->files[lowest]->number)
            lowest = i;
    }
    if (free_entry < 0) {
        epclpage *evicted = page->files[lowest];
        std::fclose(evicted->file);
        evicted->file = nullptr;
        page->files[lowest] = nullptr;
        free_entry = lowest;
    }
    page->file = std::fopen(page->path, mode);
    if (page->file)
        page->files[free_entry] = page;
    return page->file;
}

void epclbpgrp(epclgroup *group, epclpage *page, int32_t release)
{
    // A group that does not fit moves to a new page as a whole: a need of 4 with 2 lines left sets
    // left to 0, which triggers the callback. A group as long as a page cannot be kept together
    // and breaks where the page ends.
    const int need = group->spacing + group->line_count;
    if (need > page->left && need < page->length)
        page->left = 0;
    for (epclline *l = group->first; l && l->used > 0; l = l->next) {
        if (page->left == 0 && group->callback)
            group->callback(page);
        write_line(page, l->desc.chars, l->used);
        --page->left;
    }
    if (release)
        epclb_empty_group(group);
}

// With one line or none left nothing is written; left becomes 0, so that the next group with a
// callback starts a new page.
epclpage *epclbpnl(epclpage *page)
{
    if (page->left > 1) {
        write_line(page, " ", 1);
        --page->left;
    } else {
        page->left = 0;
    }
    return page;
}

void vur__sup_newpage(epclpage *page)
{
    ++page->number;
    // The header is paid from this count too: with length 63, left starts at 60 and is 57 after
    // two one-line header groups and the blank line.
    page->left = uint16_t(page->length - 3);
    char number[16];
    std::snprintf(number, sizeof number, "%u", unsigned(page->number));
    std::string text = page->header.label ? std::string(page->header.label->chars, page->header.label->length) : "";
    text += number;
    place_text(&page->header.page_number, text.c_str(), text.size());
    if (page->number > 1) {
        FILE *f = vur__open_report_file(page, "ab+");
        if (!f || std::fputs("\f\n", f) < 0)
            fatal(224, 14);
    }
    epclbpgrp(&page->header.a, page, 0);
    epclbpgrp(&page->header.b, page, 0);
    epclbpnl(page);
}

void vur__sup_setup_reportw(const epcldesc *title, const epcldesc *subtitle, uint16_t width, uint16_t length,
                            epclpage *page, void *date_context)
{
    page->length = length < 63 ? 63 : length;
    // With left at 0, the first group that has a callback starts page 1.
    page->left = 0;
    page->number = 0;
    const uint16_t w = width == 0 ? 80 : width;
    epclheader &h = page->header;
    // Header groups get no callback, because they are printed from inside vur__sup_newpage and
    // would call it again.
    h.a = {nullptr, w, nullptr, 0, 0};
    h.b = {nullptr, w, nullptr, 0, 0};
    h.label = epclbmessage(201);
    // Ten more characters hold the largest 32-bit number. With w 80 and a label of 5, the field
    // takes columns 66 to 80.
    const uint16_t number_room = uint16_t((h.label ? h.label->length : 0) + 10);
    h.page_number = {uint16_t(w > number_room ? w - number_room + 1 : 1), uint16_t(w > number_room ? number_room : w),
                     EPCL_RIGHT, EPCL_CUT, &h.a};
    if (title) {
        const epclfield centred = {1, w, EPCL_CENTRE, EPCL_CUT, &h.a};
        epclbifld(&centred, title, nullptr, 0);
    }
    // Later reports on this thread show the same date and time, even in a later run. After a
    // failure the string is still empty, so the next report tries again.
    if (t_run_date.empty()) {
        epcldesc *date = epclbfmtdate(nullptr, nullptr, 1, date_context);
        if (date)
            t_run_date.assign(date->chars, date->length);
        epclb_free_desc(date);
    }
    const epclfield date_field = {1, uint16_t(t_run_date.size() < w ? t_run_date.size() : w), EPCL_LEFT, EPCL_CUT, &h.a};
    place_text(&date_field, t_run_date.c_str(), t_run_date.size());
    if (subtitle) {
        const epclfield left = {1, uint16_t(subtitle->length < w ? subtitle->length : w), EPCL_LEFT, EPCL_CUT, &h.b};
        epclbifld(&left, subtitle, nullptr, 0);
    }
    epcldesc *version = epclbmessage(205);
    std::string text = version ? std::string(version->chars, version->length) : "";
    epclb_free_desc(version);
    text += " V4.0";
    const uint16_t n = uint16_t(text.size() < w ? text.size() : w);
    const epclfield right = {uint16_t(w - n + 1), n, EPCL_RIGHT, EPCL_CUT, &h.b};
    place_text(&right, text.c_str(), text.size());
}

} // extern "C"
