// Field references inside boilerplate text: "&NAME", "&<NAME>" and the numeric printer-code
// forms "&12", "&<12>". Preparation (once per run) binds each name to its field and gives the
// reference a font run of its own; each time the boilerplate is formatted the values are
// fitted to their fields' widths and put in place of the references.
//
//   bpref_prepare_references   scan, bind, split runs, check the record level
//   bpref_scan_reference       the next reference of a text
//   bpref_fit_values           each value formatted and padded or cut to its field's width
//   bpref_build_text           the shown text: values in place, multi-line values open segments
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "ca_context.h"
#include "format.h"
#include "format_internal.h"
#include "run_model.h"
#include "k25_messages.h"

namespace {

// One decoded character. bytes is how far a reader moves on, and 0 means the terminating NUL was
// reached, which bpref_scan_reference uses to end a name.
struct character {
    uint32_t code;
    uint32_t bytes;
};

// Decodes the character at byte offset `at`. In UTF-8, C3 A9 gives n = 2, 0xC3 & 0x1F = 3, then 3
// << 6 | 0x29 = 0xE9, with 2 bytes. In single-byte text each byte is its own code.
character read_char(const char *text, uint32_t at, bool single_byte)
{
    const auto *u = reinterpret_cast<const unsigned char *>(text + at);
    // Bytes below 0xC0 are ASCII or a continuation byte with no lead; both are taken as one byte
    // so that a walk over damaged text still moves forward.
    if (single_byte || u[0] < 0xC0)
        return {u[0], u[0] ? 1u : 0u};
    uint32_t n = u[0] < 0xE0 ? 2 : u[0] < 0xF0 ? 3 : u[0] < 0xF8 ? 4 : 1;
    uint32_t code = u[0] & (0x7F >> n);
    for (uint32_t i = 1; i < n; ++i) {
        // A sequence that breaks off yields its lead byte alone. The NUL fails this test too, so a
        // character cut short by the end of the text is not read past it.
        if ((u[i] & 0xC0) != 0x80)
            return {u[0], 1};
        code = (code << 6) | (u[i] & 0x3F);
    }
    return {code, n};
}

// Without a current state the text is read as UTF-8, and cells held in UTF-8 override the
// single-byte setting.
bool single_byte(run_context *rc)
{
    const fmt_state *state = fmt_current_state(rc);
    return state && state->single_byte && !state->utf8_cells;
}

bool character_mode(run_context *rc)
{
    const fmt_state *state = fmt_current_state(rc);
    return state && state->character_mode;
}

// National letters count as letters: Latin-1 and every script above it.
bool is_letter(uint32_t c)
{
    // 0xD7 and 0xF7 are the multiplication and division signs, which sit among the Latin-1
    // letters.
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= 0xC0 && c != 0xD7 && c != 0xF7);
}
bool is_digit(uint32_t c) { return c >= '0' && c <= '9'; }
bool is_identifier(uint32_t c)
{
    return is_letter(c) || is_digit(c) || c == '$' || c == '#' || c == '@' || c == '_';
}

// Raises `code` with its arguments by slot. When the raise itself returns 0 the code is returned
// instead, so callers can pass the result straight on as a failing status.
uint32_t fail(run_context *rc, int32_t code, std::initializer_list<std::pair<int32_t, std::string>> args)
{
    errfr_frame *frame = errfr_create(rc);
    errfr_set_code(rc, frame, code);
    for (const auto &[slot, text] : args)
        errfr_set_arg_text(rc, frame, slot, text.c_str());
    const uint32_t raised = errfr_raise(rc, frame);
    errfr_destroy(rc, frame);
    return raised ? raised : static_cast<uint32_t>(code);
}

// Puts 99 on the error stack and returns it as well; it is the same value bpref_prepare_references
// compares the answer of fmt_warn_or_ask_cancel with.
uint32_t push_cancel(run_context *rc)
{
    caxer0push(rc->ca, 99);
    return 99;
}

// Copies a segment's runs up to the terminator, a run whose count is 0. The terminator and its
// font are left out, so code that needs that font has to read it from the segment.
std::vector<txt_run> runs_of(const txt_segment &s)
{
    std::vector<txt_run> runs;
    if (s.runs)
        for (const txt_run *r = s.runs; r->count; ++r)
            runs.push_back(*r);
    return runs;
}

// Replaces the segment's run list. The new list is complete before the old one is freed, so a
// failed allocation leaves the segment as it was. `last` is the terminator's font when there are
// no runs; otherwise the last run's font is used.
uint32_t store_runs(run_context *rc, txt_segment *s, const std::vector<txt_run> &runs, ui_font *last)
{
    auto *made = static_cast<txt_run *>(fmt_alloc(rc, (runs.size() + 1) * sizeof(txt_run)));
    if (!made)
        return FMT_ERR_ALLOC;
    if (!runs.empty())
        std::memcpy(made, runs.data(), runs.size() * sizeof(txt_run));
    made[runs.size()] = txt_run{runs.empty() ? last : runs.back().font, 0};
    fmt_free(rc, s->runs);
    s->runs = made;
    return 0;
}

// An empty output segment of `size` bytes with a two-entry run list (a run and the terminator).
uint32_t bpref_new_segment(run_context *rc, txt_segment *segment, uint32_t size)
{
    segment->text = static_cast<char *>(fmt_alloc(rc, size));
    segment->runs = static_cast<txt_run *>(fmt_alloc(rc, 2 * sizeof(txt_run)));
    segment->capacity = size;
    if (!segment->text || !segment->runs) {
        // Whichever of the two allocations succeeded is given back and the segment is cleared, so
        // the clean-up in bpref_build_text can go over this segment without meeting freed
        // pointers.
        fmt_free(rc, segment->text);
        fmt_free(rc, segment->runs);
        *segment = txt_segment{};
        return FMT_ERR_ALLOC;
    }
    return 0;
}

// Appends to the prepared references. bpref_prepare_references calls it in text order, which keeps
// the array sorted by segment and run; bppc_list_map_positions stops its search early on the
// strength of that order.
uint32_t bpref_add_reference(run_context *rc, fmt_lobj *boilerplate, const bpref_reference &r)
{
    auto *grown = static_cast<bpref_reference *>(fmt_realloc(
        rc, boilerplate->references, (boilerplate->reference_count + 1u) * sizeof(bpref_reference)));
    if (!grown)
        return FMT_ERR_REALLOC;
    boilerplate->references = grown;
    boilerplate->references[boilerplate->reference_count++] = r;
    return 0;
}

uint32_t char_count(run_context *rc, const std::string &text)
{
    return txt_char_count(rc, text.data(), text.size());
}

} // namespace

// Makes an empty list that already has room for one entry. On failure nothing stays allocated and
// *out is null.
uint32_t bppc_list_create(run_context *rc, bpref_code_list **out)
{
    *out = static_cast<bpref_code_list *>(fmt_alloc(rc, sizeof(bpref_code_list)));
    if (!*out)
        return FMT_ERR_ALLOC;
    (*out)->count = 0;
    (*out)->entries = static_cast<bpref_code *>(fmt_alloc(rc, sizeof(bpref_code)));
    if (!(*out)->entries) {
        fmt_free(rc, *out);
        *out = nullptr;
        return FMT_ERR_ALLOC;
    }
    return 0;
}

void bppc_list_free(run_context *rc, bpref_code_list **list)
{
    if (!*list)
        return;
    fmt_free(rc, (*list)->entries);
    fmt_free(rc, *list);
    *list = nullptr;
}

// Adds a printer code at a source position. Its output position stays 0, 0 until
// bppc_list_map_positions works it out from a built text.
uint32_t bppc_list_append(run_context *rc, bpref_code_list *list, uint16_t number, uint16_t segment, uint16_t run)
{
    auto *grown = static_cast<bpref_code *>(fmt_realloc(rc, list->entries, (list->count + 1u) * sizeof(bpref_code)));
    if (!grown)
        return FMT_ERR_REALLOC;
    list->entries = grown;
    list->entries[list->count++] = bpref_code{number, segment, run, 0, 0};
    return 0;
}

// Makes a copy with entries of its own, so numbers and output positions written to it leave the
// source list alone. An empty list copies to one whose entries pointer is null.
uint32_t bppc_list_copy(run_context *rc, const bpref_code_list *list, bpref_code_list **out)
{
    *out = static_cast<bpref_code_list *>(fmt_alloc(rc, sizeof(bpref_code_list)));
    if (!*out)
        return FMT_ERR_ALLOC;
    (*out)->count = list->count;
    (*out)->entries = nullptr;
    if (list->count == 0)
        return 0;
    (*out)->entries = static_cast<bpref_code *>(fmt_alloc(rc, list->count * sizeof(bpref_code)));
    if (!(*out)->entries) {
        fmt_free(rc, *out);
        *out = nullptr;
        return FMT_ERR_ALLOC;
    }
    std::memcpy((*out)->entries, list->entries, list->count * sizeof(bpref_code));
    return 0;
}

uint32_t bppc_list_take_numbers(run_context *, bpref_code_list *list, const bpref_reference *states, uint16_t count)
{
    for (uint16_t i = 0; i < count; ++i)
        if (states[i].mode == 2 && states[i].code_index < list->count)
            list->entries[states[i].code_index].number = states[i].code_number;
    return 0;
}

// Translates each code's source position into the built text. It reads the out_segment and out_run
// that bpref_build_text stores in the same states, so it has to run after that call.
uint32_t bppc_list_map_positions(run_context *, bpref_code_list *list, const bpref_reference *states, uint16_t count)
{
    for (uint16_t e = 0; e < list->count; ++e) {
        bpref_code &code = list->entries[e];
        // The last reference before the code, which moved it along by what it put in.
        const bpref_reference *before = nullptr;
        for (uint16_t i = 0; i < count; ++i) {
            const bpref_reference &r = states[i];
            // Equal positions do not stop the search, so a code whose own reference is among the
            // states finds that reference, and the run difference added below is then 0.
            if (r.segment > code.segment || (r.segment == code.segment && r.run > code.run))
                break;
            before = &r;
        }
        if (!before) {
            code.out_segment = code.segment;
            code.out_run = code.run;
        } else if (before->segment < code.segment) {
            // With no reference earlier in the code's own segment its run number is unchanged, and
            // only the segment moves: a reference in segment 0 that went to output segment 2 puts
            // a code of segment 1 in segment 3.
            code.out_segment = static_cast<uint16_t>(before->out_segment + (code.segment - before->segment));
            code.out_run = code.run;
        } else {
            code.out_segment = before->out_segment;
            code.out_run = static_cast<uint16_t>(before->out_run + (code.run - before->run));
        }
    }
    return 0;
}

// Tells whether a column can supply a value to an object inside `group`: 1 when it has no group or
// its group is `group` or one of its parents, 3 when its group is elsewhere, 4 when there is no
// column. bpref_prepare_references refuses 2 and above.
int32_t fmt_field_source_state(run_context *, const rtm_column *column, const rtm_group *group)
{
    if (!column)
        return 4;
    if (!column->group)
        return 1;
    for (const rtm_group *g = group; g; g = g->parent)
        if (g == column->group)
            return 1;
    return 3;
}

// Measures a whole string as one line: the hand-made line starts at the first run with that run's
// full count left, and the measured prefix is the complete character count. `runs` must end with a
// zero count and may be null.
uint32_t text_string_width(run_context *rc, const char *text, const txt_run *runs, int32_t *width)
{
    const uint32_t length = static_cast<uint32_t>(std::strlen(text));
    const uint32_t chars = txt_char_count(rc, text, length);
    // The scanner takes a writable pointer, hence the cast.
    txt_line line{.segment = 0,
                  .gaps = 0,
                  .chars = chars,
                  .scanner = {const_cast<char *>(text), 0, length},
                  .run = 0,
                  .left = static_cast<uint16_t>(runs && runs[0].count ? runs[0].count : 0),
                  .width = 0,
                  .baseline = 0,
                  .ascent = 0};
    int32_t a, d, l;
    return txtfit_measure_prefix(rc, chars, &line, runs, width, &a, &d, &l);
}

// Finds the first reference at or after byte `from`. Offsets are in bytes but lengths in
// characters, because runs count characters. In "A &<NAME>B" it gives amp 2, name 4, name_length
// 4, length 7 and next 9. The status is 0 either way; `found` tells whether there was one.
uint32_t bpref_scan_reference(run_context *rc, const char *text, uint32_t from, bpref_scan_result *out)
{
    std::memset(out, 0, sizeof *out);
    const bool sb = single_byte(rc);
    for (uint32_t at = from; text[at];) {
        character c = read_char(text, at, sb);
        if (c.code != '&') {
            at += c.bytes;
            continue;
        }
        uint32_t p = at + 1;
        const bool bracket = text[p] == '<';
        if (bracket)
            ++p;
        character first = read_char(text, p, sb);
        // The first character settles the form: a letter starts a field name, a digit a printer
        // code, and with anything else the '&' is ordinary text.
        int32_t kind = is_letter(first.code) ? 0 : is_digit(first.code) ? 1 : -1;
        if (kind < 0 || first.bytes == 0) {
            at += 1;
            continue;
        }
        uint32_t q = p, chars = 0;
        // The name takes as many characters as it can, so "&TOTALS" never means TOTAL followed by
        // an S; that needs "&<TOTAL>S". A numeric form stops at the first non-digit, so "&12AB" is
        // code 12 followed by AB.
        for (;;) {
            character n = read_char(text, q, sb);
            if (n.bytes == 0 || !(kind == 0 ? is_identifier(n.code) : is_digit(n.code)))
                break;
            q += n.bytes;
            ++chars;
        }
        const uint32_t name_end = q;
        if (bracket) {
            // An opening bracket without its closing one makes no reference; the search goes on
            // just behind the '&'.
            if (text[q] != '>') {
                at += 1;
                continue;
            }
            ++q;
        }
        out->found = 1;
        out->amp = at;
        out->name = p;
        out->name_bytes = name_end - p;
        out->name_length = chars;
        // The characters around the name count too: '&' alone, or '&', '<' and '>'.
        // bpref_split_runs covers exactly this many characters with the reference's run.
        out->length = chars + (bracket ? 3 : 1);
        out->kind = kind;
        out->next = q;
        return 0;
    }
    return 0;
}

// Copies at most size - 1 bytes and always terminates the buffer, except that a size of 0 writes
// nothing.
void bpref_copy_name(run_context *, char *buffer, const char *name, uint32_t bytes, uint32_t size)
{
    if (size == 0)
        return;
    const uint32_t n = bytes < size - 1 ? bytes : size - 1;
    std::memcpy(buffer, name, n);
    buffer[n] = '\0';
}

// Looks a name up without regard to case, folding only a to z; bytes of national letters must
// match exactly. The first match wins whatever its kind, so the caller checks that it is a field.
fmt_lobj *bpref_find_field(run_context *, const char *name, const fmt_name_table *names)
{
    auto upper = [](const char *t) {
        std::string s(t ? t : "");
        for (char &c : s)
            if (c >= 'a' && c <= 'z')
                c = static_cast<char>(c - 'a' + 'A');
        return s;
    };
    const std::string wanted = upper(name);
    for (uint16_t i = 0; names && i < names->count; ++i)
        if (names->objects[i] && upper(names->objects[i]->name) == wanted)
            return names->objects[i];
    return nullptr;
}

// Cuts the run list so that the reference has a run to itself. `amp` is a byte offset, `length` a
// number of characters. One run of 20 with a reference of 5 characters after the first 5 becomes
// 5, 5, 10, and *reference_run is 1. The text itself is not changed.
uint32_t bpref_split_runs(run_context *rc, txt_segment *segment, uint32_t amp, uint32_t length,
                          uint16_t *run_count, uint16_t *reference_run)
{
    const uint32_t before = txt_char_count(rc, segment->text, amp);
    const std::vector<txt_run> old = runs_of(*segment);
    // A segment without counted runs still has a font in its terminator, and the reference takes
    // that one.
    ui_font *last_font = segment->runs ? [&] {
        const txt_run *r = segment->runs;
        while (r->count)
            ++r;
        return r->font;
    }() : nullptr;
    std::vector<txt_run> made;
    uint32_t start = 0;
    size_t i = 0;
    // Runs that end at or before the reference are kept as they are, so run numbers stored for
    // earlier references stay valid when a later one is split off.
    for (; i < old.size() && start + old[i].count <= before; ++i) {
        made.push_back(old[i]);
        start += old[i].count;
    }
    ui_font *font = i < old.size() ? old[i].font : (old.empty() ? last_font : old.back().font);
    if (i < old.size() && before > start)
        made.push_back(txt_run{font, static_cast<uint16_t>(before - start)});
    *reference_run = static_cast<uint16_t>(made.size());
    // A reference that spans several runs gets the font of the run it starts in. With runs of 8
    // and 12 and a reference over characters 5 to 9, the result is 5, 5, 10.
    made.push_back(txt_run{font, static_cast<uint16_t>(length)});
    const uint32_t end = before + length;
    for (; i < old.size(); ++i) {
        const uint32_t run_end = start + old[i].count;
        // The run reaching the reference's end keeps only its remainder, none when both end
        // together, and the runs after it follow unchanged. Runs that end inside the reference
        // disappear.
        if (run_end >= end) {
            if (run_end > end)
                made.push_back(txt_run{old[i].font, static_cast<uint16_t>(run_end - end)});
            for (++i; i < old.size(); ++i)
                made.push_back(old[i]);
            break;
        }
        start = run_end;
    }
    // Characters past the end of the old runs keep the reference's font.
    uint32_t covered = 0;
    for (const txt_run &r : made)
        covered += r.count;
    const uint32_t total = txt_char_count(rc, segment->text, std::strlen(segment->text));
    if (covered < total)
        made.push_back(txt_run{font, static_cast<uint16_t>(total - covered)});
    if (uint32_t status = store_runs(rc, segment, made, font))
        return status;
    *run_count = static_cast<uint16_t>(made.size());
    return 0;
}

// Binds the references of every segment, going left to right because each split renumbers the runs
// behind it. A name with no object stays in the text and clears *all_bound, while a name bound to
// something other than a field, or to a column out of reach, stops with an error.
uint32_t bpref_prepare_references(run_context *rc, fmt_lobj *boilerplate,
                                  const fmt_name_table *names, rtm_group *group,
                                  int32_t *all_bound)
{
    *all_bound = 1;
    const bool chars = character_mode(rc);
    if (chars && !boilerplate->codes)
        if (uint32_t status = bppc_list_create(rc, &boilerplate->codes))
            return status;
    for (uint16_t si = 0; si < boilerplate->segment_count; ++si) {
        txt_segment &segment = boilerplate->segments[si];
        uint32_t from = 0;
        for (;;) {
            bpref_scan_result found;
            bpref_scan_reference(rc, segment.text, from, &found);
            if (!found.found)
                break;
            char name[64];
            bpref_copy_name(rc, name, segment.text + found.name, found.name_bytes, sizeof name);
            bpref_reference r{};
            r.segment = si;
            if (found.kind == 0) {
                fmt_lobj *field = bpref_find_field(rc, name, names);
                if (!field) {
                    *all_bound = 0;
                    // The unbound name keeps its place in the existing runs and is shown as
                    // ordinary text.
                    from = found.next;
                    continue;
                }
                if (field->kind != LOBJ_FIELD)
                    return fail(rc, 1310, {{1, name}});
                uint16_t runs = 0;
                if (uint32_t status = bpref_split_runs(rc, &segment, found.amp, found.length, &runs, &r.run))
                    return status;
                r.field = field;
                // The mode decides what becomes of the reference: 0 is replaced by the field's
                // value, 1 is a printer code written out in the text, and 2 is a printer code
                // whose number is the field's value. Outside character mode a printer-code field
                // is shown as a plain value.
                r.mode = chars && field->printer_code ? 2 : 0;
                if (r.mode == 2)
                    if (uint32_t status = bppc_list_append(rc, boilerplate->codes, 0, si, r.run))
                        return status;
                // Only a value fetched from a column depends on the record level, so values
                // computed here skip the check.
                if (!(field->source_kind & SRC_COMPUTED_HERE) && field->source) {
                    // Report- and page-level columns are supplied for every group; a group's
                    // column is looked for among the boilerplate's enclosing groups (1337
                    // names the group when it is not one of them). A column that says it
                    // belongs to a group but has none cannot be supplied anywhere.
                    if (field->source->owner_class == RTM_OWNER_GROUP && !field->source->group)
                        return fail(rc, 1317, {{1, field->source->name}});
                    const int32_t state = fmt_field_source_state(rc, field->source, group);
                    if (state >= 2) {
                        const rtm_group *source_group = field->source->group;
                        char level[257];
                        const char *pattern = msg_text(rc, K25_GROUP_13004);
                        std::string where = pattern ? pattern : "$0";
                        const size_t at = where.find("$0");
                        // The group's name goes into the message at $0; a text without that mark
                        // is used as it is.
                        if (at != std::string::npos)
                            where.replace(at, 2, source_group ? source_group->name : "");
                        std::snprintf(level, sizeof level, "%s", where.c_str());
                        return fail(rc, 1337, {{3, boilerplate->name ? boilerplate->name : ""},
                                               {0, field->name ? field->name : ""},
                                               {1, field->source->name},
                                               {2, level}});
                    }
                    r.group = field->source->group;
                }
                if (uint32_t status = bpref_add_reference(rc, boilerplate, r))
                    return status;
                // A value known only after layout cannot change the boilerplate's size.
                if ((field->source_kind & SRC_AFTER_LAYOUT) &&
                    !(boilerplate->horizontal == SIZE_FIXED && boilerplate->vertical == SIZE_FIXED)) {
                    // A debugging run says so; its user may stop the run there.
                    if (rc->options && rc->options->rundebug &&
                        fmt_warn_or_ask_cancel(rc, 1311, boilerplate->name ? boilerplate->name : "") == 99)
                        return push_cancel(rc);
                    // Both directions become fixed even if only one was not, since the space is
                    // settled before the value is known.
                    boilerplate->horizontal = SIZE_FIXED;
                    boilerplate->vertical = SIZE_FIXED;
                }
            } else {
                uint16_t runs = 0;
                if (uint32_t status = bpref_split_runs(rc, &segment, found.amp, found.length, &runs, &r.run))
                    return status;
                r.mode = 1;
                // Numbers keep their low 16 bits: "&70000" becomes 70000 - 65536 = 4464.
                const uint16_t number = static_cast<uint16_t>(std::strtoul(name, nullptr, 10) & 0xFFFF);
                r.code_number = number;
                if (chars) {
                    r.code_index = boilerplate->codes->count;
                    if (uint32_t status = bppc_list_append(rc, boilerplate->codes, number, si, r.run))
                        return status;
                }
                if (uint32_t status = bpref_add_reference(rc, boilerplate, r))
                    return status;
            }
            // Restarting one byte behind the '&' cannot find the same reference again, as neither
            // a name nor a number can contain '&'. The text is untouched, so byte offsets still
            // hold after the split.
            from = found.amp + 1;
        }
    }
    // An empty list is dropped, so after a successful call in character mode a non-null `codes`
    // means there is at least one code.
    if (chars && boilerplate->codes && boilerplate->codes->count == 0)
        bppc_list_free(rc, &boilerplate->codes);
    return 0;
}

// Fills the working states made by bpref_copy_states. Resolved entries are skipped, so a second
// call only tries the ones still waiting. *all_resolved reports on the values shown in the text,
// not on printer codes.
uint32_t bpref_fit_values(run_context *rc, bpref_reference *copies, uint16_t count,
                          int32_t *all_resolved)
{
    *all_resolved = 1;
    for (uint16_t i = 0; i < count; ++i) {
        bpref_reference &r = copies[i];
        if (r.mode == 1 || r.resolved)
            continue;
        fmt_lobj *field = r.field;
        if (!field)
            continue;
        txt_segment *segments = nullptr;
        uint32_t room = 0;
        uint16_t n = 0;
        int32_t has_value = 0;
        const uint32_t width = fldval_field_chars(rc, field);
        // A value known only after layout is not asked for: it has no segments and no value, so a
        // mode 0 reference stays unresolved with a line count of 1.
        if (!(field->source_kind & SRC_AFTER_LAYOUT))
            if (uint32_t status = fldval_column_segments(rc, field, width, width, &segments, &room, &n, &has_value))
                return status;
        // The value's lines are joined with newlines, the mark at which bpref_build_text takes
        // them apart again.
        std::string text;
        for (uint16_t k = 0; k < n; ++k) {
            if (k)
                text.push_back('\n');
            text += segments[k].text;
        }
        text_free_segments(rc, segments, n);
        if (r.mode == 2) {
            r.code_number = static_cast<uint16_t>(std::strtoul(text.c_str(), nullptr, 10) & 0xFFFF);
            r.resolved = 1;
            continue;
        }
        r.resolved = has_value ? 1 : 0;
        r.line_count = static_cast<uint16_t>(n ? n : 1);
        if (!r.resolved) {
            *all_resolved = 0;
            continue;
        }
        // A single-line value takes its field's width: blanks added or characters taken off.
        if (r.line_count == 1 && field->horizontal != SIZE_VARIABLE) {
            // The second entry is the terminator; width_of sets the count of the first to suit
            // each text it measures.
            txt_run run[2] = {{field->font, 0}, {field->font, 0}};
            auto width_of = [&](const std::string &t) {
                run[0].count = static_cast<uint16_t>(char_count(rc, t));
                int32_t w = 0;
                text_string_width(rc, t.c_str(), run, &w);
                return w;
            };
            int32_t w = width_of(text);
            const int32_t design = field->width;
            // For a design width of 50, a value 30 wide aims at 50 when expanding and 30 when
            // contracting; one 80 wide aims at 80 and 50. A fixed field aims at 50 in both cases.
            const int32_t target = field->horizontal == SIZE_EXPAND     ? (design > w ? design : w)
                                   : field->horizontal == SIZE_CONTRACT ? (design < w ? design : w)
                                                                        : design;
            bool at_end = true;
            while (w < target) {
                // Right alignment puts the blanks in front. Centring alternates and starts at the
                // end, so three blanks go two behind and one in front.
                const bool front = field->alignment == ALIGN_RIGHT ||
                                   (field->alignment == ALIGN_CENTRE && !at_end);
                std::string padded = front ? " " + text : text + " ";
                const int32_t grown = width_of(padded);
                // A blank that adds no width would keep this loop running for ever.
                if (grown == w)
                    break;
                text = padded;
                w = grown;
                at_end = !at_end;
            }
            while (w > target && !text.empty()) {
                size_t cut = text.size() - 1;
                // Steps back over UTF-8 continuation bytes so that a whole character goes: for C3
                // A9 both bytes are removed.
                while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80 && !single_byte(rc))
                    --cut;
                text.erase(cut);
                w = width_of(text);
            }
        }
        // Gives up the value of an earlier call before the new one is stored.
        txt_segment_release(rc, &r.value);
        if (uint32_t status = txt_segment_make(rc, &r.value, text.data(), text.size(), field->font))
            return status;
    }
    // Catches the mode 0 references without a field, which the loop above passes over without
    // clearing the flag.
    for (uint16_t i = 0; i < count; ++i)
        if (copies[i].mode == 0 && !copies[i].resolved)
            *all_resolved = 0;
    return 0;
}

// Builds new segments from the prepared ones, leaving those unchanged. "x&N y" with runs 1, 2, 2
// and the value "AB\nCD" becomes "xAB" with runs 1, 2 and "CD y" with runs 2, 2. *out and
// *out_count are set only on success.
uint32_t bpref_build_text(run_context *rc, const txt_segment *segments, uint16_t segment_count,
                          bpref_reference *copies, uint16_t count, txt_segment **out,
                          uint16_t *out_count)
{
    const bool sb = single_byte(rc);
    struct piece {
        std::string text;
        std::vector<txt_run> runs;
    };
    std::vector<piece> made;
    for (uint16_t si = 0; si < segment_count; ++si) {
        const txt_segment &s = segments[si];
        made.emplace_back();
        const std::vector<txt_run> runs = runs_of(s);
        uint32_t at = 0;
        for (uint16_t ri = 0; ri < runs.size(); ++ri) {
            uint32_t from = at;
            // Run counts are in characters, so the byte position has to be found by reading them
            // one by one; the NUL ends the walk if a count goes beyond the text.
            for (uint16_t k = 0; k < runs[ri].count && s.text[at]; ++k)
                at += read_char(s.text, at, sb).bytes;
            bpref_reference *ref = nullptr;
            for (uint16_t c = 0; c < count && !ref; ++c)
                if (copies[c].segment == si && copies[c].run == ri)
                    ref = &copies[c];
            if (!ref) {
                made.back().text.append(s.text + from, at - from);
                made.back().runs.push_back(runs[ri]);
                continue;
            }
            // Records where the reference begins in the output before anything is put in, also for
            // printer codes, which add no text of their own.
            ref->out_segment = static_cast<uint16_t>(made.size() - 1);
            ref->out_run = static_cast<uint16_t>(made.back().runs.size());
            // Printer codes and values still unknown leave nothing in the output, not even the
            // text of the reference.
            if (ref->mode != 0 || !ref->value.text)
                continue;
            const std::string value = ref->value.text;
            ui_font *font = ref->value.runs ? ref->value.runs[0].font : runs[ri].font;
            size_t start = 0;
            for (;;) {
                const size_t end = value.find('\n', start);
                const std::string line = value.substr(start, end == std::string::npos ? std::string::npos : end - start);
                made.back().text += line;
                const uint32_t n = char_count(rc, line);
                // An empty line must not get a run, because a count of 0 would end the run list
                // there.
                if (n)
                    made.back().runs.push_back(txt_run{font, static_cast<uint16_t>(n)});
                if (end == std::string::npos)
                    break;
                // Whatever follows the reference in its source segment continues on the value's
                // last line.
                made.emplace_back();
                start = end + 1;
            }
        }
        // Text past the runs stays with the segment.
        if (s.text[at])
            made.back().text += s.text + at;
    }
    // Room for at least one segment is asked for, so a null result means a failed allocation and
    // not an empty text.
    auto *result = static_cast<txt_segment *>(fmt_alloc(rc, (made.size() ? made.size() : 1) * sizeof(txt_segment)));
    if (!result)
        return FMT_ERR_ALLOC;
    for (size_t i = 0; i < made.size(); ++i) {
        txt_segment &t = result[i];
        uint32_t status = bpref_new_segment(rc, &t, static_cast<uint32_t>(made[i].text.size() + 1));
        if (!status) {
            std::memcpy(t.text, made[i].text.c_str(), made[i].text.size() + 1);
            // This replaces the two-entry list from bpref_new_segment; a piece without runs gets a
            // terminator with a null font.
            status = store_runs(rc, &t, made[i].runs, nullptr);
        }
        if (status) {
            // The count takes in the segment that failed but none behind it, as those have not
            // been filled yet.
            text_free_segments(rc, result, static_cast<uint16_t>(i + 1));
            return status;
        }
    }
    *out = result;
    *out_count = static_cast<uint16_t>(made.size());
    return 0;
}

// Makes the working states for one formatting, so values and output positions never reach the
// prepared references. A count of 0 succeeds with a null copy, which bpref_free_states accepts.
uint32_t bpref_copy_states(run_context *rc, const bpref_reference *references, uint16_t count,
                           bpref_reference **copy)
{
    *copy = nullptr;
    if (count == 0)
        return 0;
    auto *made = static_cast<bpref_reference *>(fmt_alloc(rc, count * sizeof(bpref_reference)));
    if (!made)
        return FMT_ERR_ALLOC;
    for (uint16_t i = 0; i < count; ++i) {
        made[i] = references[i];
        // Clearing it also keeps two entries from owning the same text, since bpref_free_states
        // releases the value of every copy.
        made[i].value = txt_segment{};  // each copy formats its own value
        made[i].resolved = 0;
    }
    *copy = made;
    return 0;
}

void bpref_free_states(run_context *rc, bpref_reference *copy, uint16_t count)
{
    if (!copy)
        return;
    for (uint16_t i = 0; i < count; ++i)
        txt_segment_release(rc, &copy[i].value);
    fmt_free(rc, copy);
}

// Drops the references and codes. The segments keep the runs that preparation split, and the count
// goes to 0 together with the pointer so that bpref_add_reference can start afresh.
void bpref_free_prepared(run_context *rc, fmt_lobj *boilerplate)
{
    fmt_free(rc, boilerplate->references);
    boilerplate->references = nullptr;
    boilerplate->reference_count = 0;
    bppc_list_free(rc, &boilerplate->codes);
}
