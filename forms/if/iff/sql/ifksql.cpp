// Statement text buffers: each statement under construction is a growable text; a statement
// begun while another is being built stacks on it and gives it back when popped. A failed
// growth closes the text, so a statement is never run cut short.
#include "ifksql.h"

#include <cstring>

#include "sif.h"

namespace {

// Walks from the head because statements link forward only. nullptr means the statement is the
// head or is not in the chain, which is how ifksql_pop_statement recognises the outermost one.
ifksq *previous_of(pifgc c, const ifksq *statement)
{
    for (ifksq *s = c->first_statement; s; s = s->next)
        if (s->next == statement) return s;
    return nullptr;
}

// Makes room for length more bytes and the terminator; 0 when the text is open and fits.
int32_t reserve(pifgc c, size_t length)
{
    ifksq *s = c->ifgc_csq;
    if (!s || !s->ifks_opn || !s->buffer) return 1;
    // The extra byte is the terminator's. With capacity 2048 and write 2040, 7 more bytes still
    // fit exactly, while 8 make the text grow.
    if (s->write + length + 1 <= s->capacity) return 0;
    const size_t grow = length + 1 > s->growth ? length + 1 : s->growth;
    char *bigger = static_cast<char *>(sif_realloc(s->buffer, s->capacity + grow));
    if (!bigger) {
        // A closed text refuses later appends as well, so nothing is added after the gap. The old
        // buffer stays in place for ifksql_pop_statement to free.
        s->ifks_opn = 0;
        return 1;
    }
    s->buffer = bigger;
    s->capacity += static_cast<uint32_t>(grow);
    return 0;
}

} // namespace

int32_t ifksql_begin_statement(pifgc c, uint32_t size, uint32_t growth)
{
    ifksq *s = nullptr;
    if (!c->first_statement) {
        s = static_cast<ifksq *>(sif_alloc(sizeof(ifksq)));
        if (!s) return 7;
        c->first_statement = s;
    } else if (!c->ifgc_csq) {
        // The head struct outlives its pop, so a new outermost statement reuses it and needs just
        // a buffer.
        s = c->first_statement;
    } else {
        s = static_cast<ifksq *>(sif_alloc(sizeof(ifksq)));
        if (!s) return 7;
        c->ifgc_csq->next = s;
    }
    sif_free(s->buffer);
    *s = ifksq{};
    s->buffer = static_cast<char *>(sif_alloc(size ? size : 1));
    s->capacity = s->buffer ? (size ? size : 1) : 0;
    s->growth = growth;
    s->ifks_opn = s->buffer != nullptr;
    if (s->buffer) s->buffer[0] = '\0';
    // Set even when the buffer could not be obtained: the statement is then current but closed,
    // and appends to it answer 1 until it is popped.
    c->ifgc_csq = s;
    return s->buffer ? 0 : 7;
}

int32_t ifksql_append_counted(pifgc c, const char *text, size_t length)
{
    if (reserve(c, length) != 0) return 1;
    ifksq *s = c->ifgc_csq;
    std::memcpy(s->buffer + s->write, text, length);
    s->write += length;
    s->buffer[s->write] = '\0';
    return 0;
}

int32_t ifksql_append(pifgc c, const char *text) { return ifksql_append_counted(c, text, std::strlen(text)); }

int32_t ifksql_append_char(pifgc c, char character) { return ifksql_append_counted(c, &character, 1); }

int32_t ifksql_append_cursor_char(pifgc c, ls_scan *scan, int32_t mode, int32_t advance)
{
    hicgc common = c->common;
    uint32_t code = ls_scan_code(scan);
    if (mode == 1) code = ls_to_upper(code, &common->language, common->language_area);
    if (mode == 2) code = ls_to_lower(code, &common->language, common->language_area);
    char bytes[8];
    // The encoder counts the terminator it writes.
    const size_t n = ls_encode_char(code, bytes, sizeof bytes, &common->language, common->language_area);
    const int32_t status = n > 1 ? ifksql_append_counted(c, bytes, n - 1) : 1;
    // The scan moves on even when the append failed, so status and scan position are independent.
    if (advance) ls_scan_step(scan);
    return status;
}

int32_t ifksql_truncate(pifgc c, size_t characters)
{
    ifksq *s = c->ifgc_csq;
    if (!s || !s->buffer) return 1;
    hicgc common = c->common;
    const size_t total = ics_char_count(common, s->buffer + s->start, static_cast<long>(s->write - s->start));
    // Counts characters, not bytes, and does not cut before start. Dropping 1 from "A,B," keeps 3
    // of 4 characters; dropping 9 leaves the text empty.
    const size_t keep = characters >= total ? 0 : total - characters;
    s->write = s->start + ls_bytes_of_chars(s->buffer + s->start, s->write - s->start, keep, &common->language,
                                            common->language_area);
    s->buffer[s->write] = '\0';
    return 0;
}

// The text still belongs to the statement, so it must be used before the pop. Ending twice is
// allowed: the runner ends a statement ifksql_build has already ended, to get its address.
int32_t ifksql_end_statement(pifgc c, const char **text)
{
    ifksq *s = c->ifgc_csq;
    if (!s || !s->buffer) {
        *text = nullptr;
        return 1;
    }
    s->buffer[s->write] = '\0';
    s->ifks_opn = 0;
    *text = s->buffer;
    return 0;
}

void ifksql_pop_statement(pifgc c)
{
    ifksq *s = c->ifgc_csq;
    if (!s) return;
    sif_free(s->buffer);
    s->buffer = nullptr;
    s->capacity = 0;
    s->ifks_opn = 0;
    // Looked up while s is still linked. The head has no previous statement, so its struct is kept
    // for the next begin and no statement is current afterwards.
    ifksq *previous = previous_of(c, s);
    if (previous) {
        previous->next = nullptr;
        sif_free(s);
    }
    c->ifgc_csq = previous;
}

void ifksql_free_statements(pifgc c)
{
    for (ifksq *s = c->first_statement; s;) {
        ifksq *next = s->next;
        sif_free(s->buffer);
        sif_free(s);
        s = next;
    }
    c->first_statement = c->ifgc_csq = nullptr;
}
