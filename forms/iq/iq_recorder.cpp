// The event recorder: opening and closing the event, play and state-log files, writing the
// operator's events, the state log of what changed after each event, and play, which reads
// one statement each time the engine would wait for the operator and replays it.
// Entry points: iq_open_recorder, iq_close_recorder, iqffi_write_event, iq_post_item_event,
// iqfint_record_*, iqmint_record_menu_event, ifkint_record_key, iq_write_state_log,
// iq_dump_state, iqffi_replay_event, iqfint_replay_*, iqmint_replay_menu_event, iq_find_form,
// iqffi_read_event, iq_read_event, iq_report_play_error, iqffi_stop_play.
//
// The values of SECURE items never reach either file: VALUE events and the state log carry
// IQ_SECURE_MASK in their place, and play of a masked value types nothing into the item.
#include <algorithm>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <new>
#include <string>

#include "ca_check.h"
#include "ict.h"
#include "iffix.h"
#include "iffrf_values.h"
#include "ifkcu_window.h"
#include "ifkprg_scroll.h"
#include "iftm.h"
#include "iftmnu_menus.h"
#include "ifkzqn.h"
#include "ifz.h"
#include "ifzmac.h"
#include "ifzsys.h"
#include "im.h"
#include "iq.h"
#include "iw.h"
#include "item_events.h"
#include "item_types.h"
#include "kolvane.h"
#include "kolvane_controls.h"
#include "text_items.h"

namespace {

constexpr const char *kSource = "iq/iq_recorder";

// Reads a decimal number made of digits alone: an empty word, a sign, a blank or a letter fails
// it. *out is written just on success, so a failed word leaves the event's field as it was.
bool unsigned_number(const char *text, int32_t *out)
{
    if (!*text) return false;
    long long n = 0;
    for (const char *p = text; *p; ++p) {
        if (*p < '0' || *p > '9') return false;
        n = n * 10 + (*p - '0');
        // The range is tested after each digit, so n is at most 2147483647 before it is multiplied
        // by ten and cannot overflow a long long. 2147483647 is accepted, 2147483648 is refused at
        // its last digit.
        if (n > 0x7FFFFFFF) return false;
    }
    *out = int32_t(n);
    return true;
}

// Compares two names over their whole lengths, in the same comparison mode the codecs use for
// AUTO-SKIP and the window actions. Both pointers go to strlen, so neither may be null.
bool same(hicgc c, const char *a, const char *b)
{
    return ics_compare(c, a, std::strlen(a), b, std::strlen(b), 1) == 0;
}

// ---- codecs: words of a read statement into an event

int32_t item_words(iq_statement_file *f, iq_event *e, int32_t kind)
{
    // The count includes the keyword, here and in the other codecs: five words are a statement
    // without a text, six are one with it.
    if (f->count != 5 && f->count != 6) return IQ_SYNTAX;
    // This codec sets just the fields it uses instead of assigning the whole event as the others
    // do, so flag, count and texts stay as the caller passed them. iqffi_replay_event and
    // iqfint_replay_alert start from an empty event for each read.
    e->kind = kind;
    e->text[0] = f->words[1], e->text[1] = f->words[2], e->text[2] = f->words[3];
    if (!unsigned_number(f->words[4], &e->number[0])) return IQ_SYNTAX;
    // The null matters: for a CLICK, iqffi_replay_event replays a value when a text is there and a
    // plain click when it is null.
    e->text[3] = f->count == 6 ? f->words[5] : nullptr;
    return IQ_OK;
}

// As in most codecs here, the braces reset the fields that are not listed, so nothing of an
// earlier event survives. The texts are the statement file's own word pointers, not copies: the
// event owns nothing and must be used up before the next statement is read.
int32_t menu_codec(iq_statement_file *f, iq_event *e)
{
    if (f->count != 4) return IQ_SYNTAX;
    *e = {IQ_MENU, {f->words[1], f->words[2], f->words[3]}};
    return IQ_OK;
}
int32_t key_codec(iq_statement_file *f, iq_event *e)
{
    if (f->count != 2) return IQ_SYNTAX;
    *e = {IQ_KEY, {f->words[1]}};
    return IQ_OK;
}
int32_t click_codec(iq_statement_file *f, iq_event *e) { return item_words(f, e, IQ_CLICK); }
int32_t activated_codec(iq_statement_file *f, iq_event *e) { return item_words(f, e, IQ_ACTIVATED); }
// Words are form, block, item, record number, value and, optionally, AUTO-SKIP. The value is word
// 5 but goes to text[3], the slot in which CLICK and ACTIVATED also keep their text, and the
// record number goes to number[0].
int32_t value_codec(iq_statement_file *f, iq_event *e)
{
    // A seventh word is accepted just when it is AUTO-SKIP, so from here on the word count alone
    // decides the flag.
    if (f->count != 6 && f->count != 7) return IQ_SYNTAX;
    if (f->count == 7 && ics_compare(f->common, f->words[6], std::strlen(f->words[6]), "AUTO-SKIP", 9, 1) != 0)
        return IQ_SYNTAX;
    *e = {IQ_VALUE, {f->words[1], f->words[2], f->words[3], f->words[5]}};
    if (!unsigned_number(f->words[4], &e->number[0])) return IQ_SYNTAX;
    e->flag = f->count == 7;
    return IQ_OK;
}
// A read SCROLL keeps direction and unit as words in text[2] and text[3], and the record in
// number[0]. A recorded one carries them as codes in number[1] and number[2], which is the form
// words_of turns into a statement; the two are not interchangeable.
int32_t scroll_codec(iq_statement_file *f, iq_event *e)
{
    if (f->count != 5 && f->count != 6) return IQ_SYNTAX;
    *e = {IQ_SCROLL, {f->words[1], f->words[2], f->words[3], f->words[4]}};
    if (f->count == 6 && !unsigned_number(f->words[5], &e->number[0])) return IQ_SYNTAX;
    return IQ_OK;
}
// Hands on the words after the keyword as a list. texts points into the file's own word array, so
// the list changes with the next statement; a statement of the keyword alone gives a count of 0.
int32_t list_codec(iq_statement_file *f, iq_event *e, int32_t kind)
{
    *e = {kind};
    e->count = f->count - 1;
    e->texts = f->words + 1;
    return IQ_OK;
}
int32_t lov_codec(iq_statement_file *f, iq_event *e) { return list_codec(f, e, IQ_LOV); }
int32_t user_exit_codec(iq_statement_file *f, iq_event *e) { return list_codec(f, e, IQ_USER_EXIT_EVENT); }
int32_t alert_codec(iq_statement_file *f, iq_event *e)
{
    if (f->count != 2) return IQ_SYNTAX;
    *e = {IQ_ALERT, {f->words[1]}};
    return IQ_OK;
}
// The order is the action code: position plus one is what number[0] of a WINDOW event holds, so
// ACTIVATE is 1 and RESIZE is 4. window_codec, words_of and the code table in iqfint_replay_window
// all depend on this order.
const char *const kWindowActions[4] = {"ACTIVATE", "DEACTIVATE", "CLOSE", "RESIZE"};
// WINDOW takes a form, a window name, an action and, for RESIZE, a width and a height. "WINDOW
// ORDERS WINDOW1 RESIZE 400 300" has six words and gives the numbers 4, 400 and 300.
int32_t window_codec(iq_statement_file *f, iq_event *e)
{
    if (f->count < 4 || f->count > 6) return IQ_SYNTAX;
    *e = {IQ_WINDOW, {f->words[1], f->words[2]}};
    for (int32_t a = 0; a < 4; ++a)
        if (ics_compare(f->common, f->words[3], std::strlen(f->words[3]), kWindowActions[a],
                        std::strlen(kWindowActions[a]), 1) == 0)
            e->number[0] = a + 1;
    // The assignment above left number[0] at 0, and matched actions start from 1, so 0 here means
    // that no action word matched.
    if (e->number[0] == 0) return IQ_SYNTAX;
    // The sizes are required for RESIZE alone. Both are unsigned, so a negative width or height is
    // a syntax error.
    if (e->number[0] == 4 &&
        (f->count != 6 || !unsigned_number(f->words[4], &e->number[1]) || !unsigned_number(f->words[5], &e->number[2])))
        return IQ_SYNTAX;
    return IQ_OK;
}
int32_t timer_codec(iq_statement_file *f, iq_event *e)
{
    if (f->count != 3) return IQ_SYNTAX;
    *e = {IQ_TIMER, {f->words[1], f->words[2]}};
    return IQ_OK;
}
int32_t noop_codec(iq_statement_file *f, iq_event *e)
{
    if (f->count != 1) return IQ_SYNTAX;
    *e = {IQ_NOOP};
    return IQ_OK;
}
// The event is filled in, but the result is not IQ_OK: as a status of the read, IQ_BREAKPOINT
// sends iqffi_read_event to iq_report_play_error, which notes the breakpoint in the state log and
// stops play. The word count is not looked at.
int32_t breakpoint_codec(iq_statement_file *, iq_event *e)
{
    *e = {IQ_BREAKPOINT_EVENT};
    return IQ_BREAKPOINT;
}

iq_recorder *recorder_of(pifgc c) { return c->recorder; }

// Stands in for a missing or empty name, so that headings such as "# 3 - ORDERS:<null>.<null> -
// KEY" keep their shape.
const char *name_or_null(const char *name) { return name && *name ? name : "<null>"; }

// Local time as day, month name, year and time of day, such as "07-MAR-..." followed by hours,
// minutes and seconds. The month comes from a fixed table rather than from strftime, so the text
// does not change with the process's locale. With a four-digit year it is 20 characters and fits
// iq_recorder::date.
std::string now_text()
{
    static const char *const kMonths[12] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                            "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};
    const std::time_t t = std::time(nullptr);
    std::tm tm{};
    // localtime_r fails for a time it cannot represent; the fields would then be meaningless and
    // tm_mon must not index the month table.
    if (!localtime_r(&t, &tm)) return "<null>";
    char text[32];
    std::snprintf(text, sizeof text, "%02d-%s-%04d %02d:%02d:%02d", tm.tm_mday, kMonths[tm.tm_mon], tm.tm_year + 1900,
                  tm.tm_hour, tm.tm_min, tm.tm_sec);
    return text;
}

// The names of the current form, block and item.
struct place_names {
    // Borrowed from the form's own structures or from the "<null>" literal; good for one heading,
    // not for keeping while forms may close.
    const char *form, *block, *item;
};
// The form comes from the engine and the block and item from the current run, each tested on its
// own, so a heading can be written before a form is open or while the cursor is in no block.
place_names current_names(pifgc c)
{
    const ifxc *run = c->current_run;
    const iffm *form = c->ifgc_cfm;
    return {name_or_null(form ? form->name : nullptr), name_or_null(run && run->block ? run->block->name : nullptr),
            name_or_null(run && run->item ? run->item->name : nullptr)};
}

}  // namespace

// Row order is part of the interface: row n holds the keyword of event kind n + 1, as keyword_of
// looks it up by kind - 1. A new keyword goes at the end, together with a new kind, a new entry in
// kCounts of iqffi_write_event and the count 13 that iq_open_recorder and keyword_of spell out.
const iq_keyword iq_event_keywords[13] = {
    {"MENU", menu_codec},       {"KEY", key_codec},       {"CLICK", click_codec},
    {"VALUE", value_codec},     {"SCROLL", scroll_codec}, {"LOV", lov_codec},
    {"ALERT", alert_codec},     {"WINDOW", window_codec}, {"TIMER", timer_codec},
    {"NOOP", noop_codec},       {"USER_EXIT", user_exit_codec}, {"BREAKPOINT", breakpoint_codec},
    {"ACTIVATED", activated_codec},
};

// ---- shadows of the state log

struct iq_item_shadow {
    iffi_item *item;
    char name[31];
    std::string value, type = "CHAR", canvas;
    int32_t geometry[4];
    int32_t flags[7];
    iq_item_shadow *next;
};
// The shadow is matched by the block's address. A new one counts 0 records with the cursor on
// record 0, so those values are not written for an empty block.
struct iq_block_shadow {
    ifbk *block;
    char name[31];
    int32_t reccount, toprec, currec;
    std::string status, recstatus;
    iq_item_shadow *items;
    iq_block_shadow *next;
};
// Matched by the run's form identifier and not by name, so two open instances of one form have
// separate histories.
struct iq_form_shadow {
    int32_t instance;
    std::string name, block, item;
    int32_t entquery;
    std::string status;
    iq_block_shadow *blocks;
    iq_form_shadow *next;
};

namespace {

// Frees items, blocks and forms from the inside out. Each next pointer is read before its node is
// deleted, and the head is cleared so that the recorder holds no freed shadow.
void free_shadows(iq_recorder *r)
{
    for (iq_form_shadow *f = r->forms; f;) {
        for (iq_block_shadow *b = f->blocks; b;) {
            for (iq_item_shadow *i = b->items; i;) {
                iq_item_shadow *next = i->next;
                delete i;
                i = next;
            }
            iq_block_shadow *next = b->next;
            delete b;
            b = next;
        }
        iq_form_shadow *next = f->next;
        delete f;
        f = next;
    }
    r->forms = nullptr;
}

// Names longer than 30 characters are cut to fit; a null name becomes an empty one.
void copy_name(char (&to)[31], const char *from)
{
    std::snprintf(to, sizeof to, "%s", from ? from : "");
}

// Writes the statements of one entry; the context lines come before the first changed
// attribute of their object, once each.
struct entry_writer {
    iq_statement_file *log = nullptr;
    bool form_written = false, block_written = false;
    std::string form, block;
    void form_line()
    {
        if (form_written) return;
        const char *w[] = {form.c_str()};
        iq_stmt_write(log, 0, 0, "FORM", 1, w);
        form_written = true;
    }
    void block_line()
    {
        // The form's line comes first even when nothing of the form itself changed, since a BLOCK
        // is read as belonging to the FORM above it.
        form_line();
        if (block_written) return;
        const char *w[] = {block.c_str()};
        iq_stmt_write(log, 1, 0, "BLOCK", 1, w);
        block_written = true;
    }
    // An empty value is written as <null>, so the statement keeps its one word.
    void attribute(int32_t level, const char *keyword, const std::string &value)
    {
        const char *w[] = {value.empty() ? "<null>" : value.c_str()};
        iq_stmt_write(log, level, 10, keyword, 1, w);
    }
};

std::string number(int32_t n) { return std::to_string(n); }
const char *truth(int32_t b) { return b ? "TRUE" : "FALSE"; }

// Asks the item type for property 306 as text and compares the first four characters, so "TRUE"
// counts with or without anything after it. A type that has no property reader, or whose reader
// returns a failure, gives false.
bool item_secure(pifgc c, iffi_item *item)
{
    const iffix_item_type *type = iffix_item_type_of(c, item);
    if (!type || !type->get_property) return false;
    char text[16] = {};
    size_t length = sizeof text;
    size_t label_size = 0;
    return type->get_property(c, item, 306, text, &length, nullptr, &label_size) == 0 &&
           std::strncmp(text, "TRUE", 4) == 0;
}

// Blocks and items are linked in rings; returning null on the way back to the first node lets a
// for loop visit each node once. A ring of one node ends after that node.
template <typename T> T *next_in_ring(T *node, T *first) { return node->next == first ? nullptr : node->next; }

// The current record's place counted from 1, or 0 when the block has no runtime, no current
// record, or a current record that is not in its list.
int32_t record_index(const ifbk *block)
{
    const ifbk_runtime *rt = block->runtime;
    if (!rt || !rt->current) return 0;
    for (size_t i = 0; i < rt->records.size(); ++i)
        if (rt->records[i] == rt->current) return int32_t(i + 1);
    return 0;
}

}  // namespace

// ---- opening and closing

int32_t iq_engine_status(int32_t status)
{
    switch (status) {
    case IQ_OK: return 0;
    case IQ_EOF:
    case IQ_BREAKPOINT:
    case IQ_USER_EXIT: return 4600;
    case IQ_NO_MEMORY: return 7;
    default: return 1;
    }
}

// Creates the recorder and opens the files asked for. A state log alone is not enough: without an
// event file to record or play, no recorder is made and the call succeeds. Each mode flag is set
// after its file has opened, so a flag that is on has an open file behind it at that moment.
int32_t iq_open_recorder(pifgc c, const char *record, const char *play, const char *log)
{
    if (!record && !play) return IQ_OK;
    auto *r = new (std::nothrow) iq_recorder{};
    if (!r) return IQ_NO_MEMORY;
    r->common = c->common;
    r->engine = c;
    // All three statement files exist whether or not they are opened; the rest of the code tests
    // their file member, not the pointers, to see which are in use.
    r->record = iq_stmt_create(c->common, iq_event_keywords, 13);
    r->play = iq_stmt_create(c->common, iq_event_keywords, 13);
    r->log = iq_stmt_create(c->common, iq_event_keywords, 13);
    if (!r->record || !r->play || !r->log) {
        iq_stmt_destroy(r->record), iq_stmt_destroy(r->play), iq_stmt_destroy(r->log);
        delete r;
        return IQ_NO_MEMORY;
    }
    r->replay_alert = iqfint_replay_alert;
    r->record_alert = iqfint_record_alert;
    std::snprintf(r->date, sizeof r->date, "%s", now_text().c_str());
    // The recorder is attached before any file is opened and stays attached when an open fails.
    // iq_report_play_error can then name the path that failed, and iq_close_recorder frees
    // everything and clears the flags already set.
    c->recorder = r;
    if (play) {
        if (iq_stmt_open(r->play, play, 0) != IQ_OK) return IQ_OPEN_PLAY;
        c->ifgc_flg |= IFGC_PLAYING;
    }
    if (record) {
        if (iq_stmt_open(r->record, record, 1) != IQ_OK) return IQ_OPEN_RECORD;
        c->ifgc_flg |= IFGC_RECORDING;
        iq_stmt_write_line(r->record, "# Merrow 4.5 Event File");
        iq_stmt_write_line(r->record, (std::string("# Created: ") + r->date).c_str());
    }
    if (log) {
        if (iq_stmt_open(r->log, log, 1) != IQ_OK) return IQ_OPEN_LOG;
        c->ifgc_flg |= IFGC_STATE_LOG;
        iq_stmt_write_line(r->log, "# Merrow 4.5 State Log");
        iq_stmt_write_line(r->log, "");
        const char *date[] = {r->date};
        iq_stmt_write(r->log, 0, 0, "SYSDATE", 1, date);
        const char *version[] = {"2"};
        iq_stmt_write(r->log, 0, 0, "VERSION", 1, version);
    }
    return IQ_OK;
}

// Ends the state log with a second SYSDATE, frees the files, the shadows and the value text, and
// turns off all three modes. The log's last lines must come before its statement file is
// destroyed.
void iq_close_recorder(pifgc c)
{
    iq_recorder *r = recorder_of(c);
    if (!r) return;
    if (r->log->file) {
        iq_stmt_write_line(r->log, "");
        const std::string date = now_text();
        const char *w[] = {date.c_str()};
        iq_stmt_write(r->log, 0, 0, "SYSDATE", 1, w);
    }
    iq_stmt_destroy(r->record);
    iq_stmt_destroy(r->play);
    iq_stmt_destroy(r->log);
    free_shadows(r);
    std::free(r->value_text);
    delete r;
    // The other entry points take a null recorder as "not in use", so the pointer is cleared
    // together with the memory, and the flags with it.
    c->recorder = nullptr;
    c->ifgc_flg &= ~(IFGC_RECORDING | IFGC_PLAYING | IFGC_STATE_LOG);
}

// ---- the state log

int32_t iq_dump_state(pifgc c)
{
    iq_recorder *r = recorder_of(c);
    if (!r) return IQ_NO_MEMORY;
    iffm *form = c->ifgc_cfm;
    const ifxc *run = c->current_run;
    if (!form) return IQ_OK;
    const int32_t instance = run ? run->form_identifier : 0;
    iq_form_shadow *fs = r->forms;
    while (fs && fs->instance != instance) fs = fs->next;
    if (!fs) {
        fs = new (std::nothrow) iq_form_shadow{};
        if (!fs) return IQ_NO_MEMORY;
        fs->instance = instance;
        fs->next = r->forms;
        r->forms = fs;
    }
    entry_writer w;
    w.log = r->log;
    w.form = name_or_null(form->name);
    const std::string curblock = run && run->block ? run->block->name : "";
    const std::string curfield = run && run->item ? run->item->name : "";
    const int32_t entquery = run && (run->query_state & 1) ? 1 : 0;
    char status[32] = "";
    ifzsys_system_variable(c, status, sizeof status, nullptr, IFZSYS_FORM_STATUS, 0);
    // The pattern of all the comparisons below: the context line first, then the attribute, whose
    // argument is an assignment that brings the shadow up to date and yields the value to write.
    // Moving the assignment out of the condition's branch, or before it, would lose the change.
    if (curblock != fs->block) w.form_line(), w.attribute(1, "CURBLOCK", fs->block = curblock);
    if (curfield != fs->item) w.form_line(), w.attribute(1, "CURFIELD", fs->item = curfield);
    if (entquery != fs->entquery) w.form_line(), w.attribute(1, "ENTQUERY", truth(fs->entquery = entquery));
    if (status != fs->status) w.form_line(), w.attribute(1, "STATUS", fs->status = status);
    for (ifbk *b = form->blocks; b; b = next_in_ring(b, form->blocks)) {
        iq_block_shadow *bs = fs->blocks;
        while (bs && bs->block != b) bs = bs->next;
        if (!bs) {
            bs = new (std::nothrow) iq_block_shadow{};
            if (!bs) return IQ_NO_MEMORY;
            bs->block = b;
            copy_name(bs->name, b->name);
            bs->next = fs->blocks;
            fs->blocks = bs;
        }
        w.block = name_or_null(b->name);
        // The writer serves all blocks of the form, so the flag is reset here; otherwise a second
        // changed block would have its attributes listed under the first one's BLOCK line.
        w.block_written = false;
        const ifbk_runtime *rt = b->runtime;
        const int32_t reccount = rt ? int32_t(rt->records.size()) : 0;
        const int32_t toprec = b->window.first;
        // The current block's record number comes from the run; for the other blocks it is worked
        // out from the position of their current record.
        const int32_t currec = run && run->block == b ? run->record_number : record_index(b);
        const std::string bstatus = ifzsys_record_status(c, b);
        const std::string rstatus = rt && rt->current ? ifdff_status_name(ifdff_record_status(c, rt->current, b)) : "";
        if (reccount != bs->reccount) w.block_line(), w.attribute(2, "RECCOUNT", number(bs->reccount = reccount));
        if (toprec != bs->toprec) w.block_line(), w.attribute(2, "TOPREC", number(bs->toprec = toprec));
        if (currec != bs->currec) w.block_line(), w.attribute(2, "CURREC", number(bs->currec = currec));
        if (bstatus != bs->status) w.block_line(), w.attribute(2, "STATUS", bs->status = bstatus);
        if (rstatus != bs->recstatus) w.block_line(), w.attribute(2, "RECSTATUS", bs->recstatus = rstatus);
        for (iffi_item *i = b->items; i; i = next_in_ring(i, b->items)) {
            iq_item_shadow *is = bs->items;
            while (is && is->item != i) is = is->next;
            if (!is) {
                is = new (std::nothrow) iq_item_shadow{};
                if (!is) return IQ_NO_MEMORY;
                is->item = i;
                copy_name(is->name, i->name);
                is->next = bs->items;
                bs->items = is;
            }
            bool field_written = false;
            // Writes the item's FIELD line, with the FORM and BLOCK lines it needs, before the
            // first changed attribute and not again for this item.
            auto field = [&]() {
                w.block_line();
                if (field_written) return;
                const char *n[] = {i->name};
                iq_stmt_write(r->log, 2, 0, "FIELD", 1, n);
                field_written = true;
            };
            std::string value;
            if (rt && rt->current) {
                // Values are compared and logged through this buffer, so a change further on than
                // it holds does not show in the log.
                char text[181] = "";
                ifzprs_item_text(c, text, sizeof text, rt->current, b, i);
                value = text;
            }
            // The mask replaces the value before the comparison, so the shadow never holds the
            // real text either, and a change from one non-empty secure value to another writes
            // nothing. An empty value stays empty, which shows clearing and filling but not the
            // content.
            if (!value.empty() && item_secure(c, i)) value = IQ_SECURE_MASK;
            const char *type_name = ict_type_name(c->common, i->datatype, ICT_QUERY_NAME);
            const std::string type = type_name ? type_name : "";
            const std::string canvas = i->canvas ? i->canvas : "";
            if (value != is->value) field(), w.attribute(3, "VALUE", is->value = value);
            if (type != is->type) field(), w.attribute(3, "TYPE", is->type = type);
            if (canvas != is->canvas) field(), w.attribute(3, "CANVAS", is->canvas = canvas);
            // Items without a canvas have no position worth logging; their shadow geometry stays
            // as it was.
            if (i->canvas) {
                const int32_t g[4] = {i->x_position, i->y_position, i->display_width, i->display_height};
                if (std::memcmp(g, is->geometry, sizeof g) != 0) {
                    // The shadow is updated here and not in the attribute call, because the text
                    // written is the four numbers combined, as in "10,20:80,14" for x, y, width
                    // and height.
                    std::memcpy(is->geometry, g, sizeof g);
                    char text[64];
                    std::snprintf(text, sizeof text, "%u,%u:%u,%u", unsigned(g[0]), unsigned(g[1]), unsigned(g[2]),
                                  unsigned(g[3]));
                    field(), w.attribute(3, "GEOMETRY", text);
                }
            }
            static const struct {
                const char *keyword;
                uint32_t bit;
            } kFlags[7] = {{"MANDATORY", IFFI_REQUIRED},       {"ENABLED", IFFI_ENABLED},
                           {"NAVIGABLE", IFFI_NAVIGABLE},      {"INSERTABLE", IFFI_INSERT_ALLOWED},
                           {"QUERYABLE", IFFI_QUERY_ENABLED},  {"UPDATEABLE", IFFI_UPDATEABLE},
                           {"UPDATENULL", IFFI_UPDATE_NULL}};
            // The index k ties a row of kFlags to a slot of the shadow's flags, so both hold
            // seven. Both sides are reduced to 0 or 1 before comparing.
            for (int32_t k = 0; k < 7; ++k) {
                const int32_t on = (i->iffi_flg & kFlags[k].bit) ? 1 : 0;
                if (on != is->flags[k]) field(), w.attribute(3, kFlags[k].keyword, truth(is->flags[k] = on));
            }
        }
    }
    return IQ_OK;
}

namespace {

// The words of an event's statement.
std::string keyword_of(int32_t kind) { return kind >= 1 && kind <= 13 ? iq_event_keywords[kind - 1].keyword : ""; }

// The words of one statement, without its keyword. words holds bare pointers, some into numbers,
// so the object must stay in place until the statement is written; a copy's words would still
// point into the original.
struct statement_words {
    const char *words[IQ_WORDS];
    std::string numbers[3];
    int32_t count = 0;
    // Fifteen words at most, because the keyword takes one of the IQ_WORDS a statement can be read
    // back with. Further words are dropped and a null becomes an empty word, which keeps the later
    // words in their positions.
    void add(const char *w) { if (count < IQ_WORDS - 1) words[count++] = w ? w : ""; }
};

// The inverse of the codecs: lays out an event's words in the order the codec of its kind expects.
// NOOP and BREAKPOINT add none.
void words_of(const iq_event *e, statement_words &s)
{
    static const char *const kDirections[] = {"", "TO", "UP", "DOWN"};
    switch (e->kind) {
    case IQ_MENU: s.add(e->text[0]), s.add(e->text[1]), s.add(e->text[2]); break;
    case IQ_KEY:
    case IQ_ALERT: s.add(e->text[0]); break;
    case IQ_CLICK:
    case IQ_ACTIVATED:
    case IQ_VALUE:
        s.add(e->text[0]), s.add(e->text[1]), s.add(e->text[2]);
        // The number's text is stored in s before its pointer is added, since a temporary string
        // would be gone when the statement is written.
        s.numbers[0] = std::to_string(unsigned(e->number[0]));
        s.add(s.numbers[0].c_str());
        if (e->kind == IQ_VALUE) {
            s.add(e->text[3]);
            if (e->flag) s.add("AUTO-SKIP");
        } else if (e->text[3]) {
            s.add(e->text[3]);
        }
        break;
    case IQ_SCROLL: {
        s.add(e->text[0]), s.add(e->text[1]);
        // Here the direction and unit are codes. Direction 1 with unit 12 gives TO RECORD 12, with
        // unit -3 TO TOP; direction 2 with unit -2 gives UP PAGE, and a unit other than -2 gives
        // ONE.
        const int32_t direction = e->number[1], unit = e->number[2];
        s.add(kDirections[direction >= 1 && direction <= 3 ? direction : 0]);
        if (direction == 1) {
            s.add(unit == -4 ? "BOTTOM" : unit == -3 ? "TOP" : "RECORD");
            if (unit > 0) s.numbers[0] = std::to_string(unsigned(unit)), s.add(s.numbers[0].c_str());
        } else {
            s.add(unit == -2 ? "PAGE" : "ONE");
        }
        break;
    }
    case IQ_LOV:
    case IQ_USER_EXIT_EVENT:
        for (int32_t i = 0; i < e->count && i < 15; ++i) s.add(e->texts[i]);
        break;
    case IQ_WINDOW:
        s.add(e->text[0]), s.add(e->text[1]);
        s.add(e->number[0] >= 1 && e->number[0] <= 4 ? kWindowActions[e->number[0] - 1] : "");
        if (e->number[0] == 4) {
            s.numbers[1] = std::to_string(unsigned(e->number[1])), s.numbers[2] = std::to_string(unsigned(e->number[2]));
            s.add(s.numbers[1].c_str()), s.add(s.numbers[2].c_str());
        }
        break;
    case IQ_TIMER: s.add(e->text[0]), s.add(e->text[1]); break;
    default: break;
    }
}

}  // namespace

// Writes one entry for an event into whichever of the state log and event file is open. The log
// gets a heading, the changes and END; the event file gets a heading and the event's statement. A
// null event logs the state alone and adds just the heading to the event file. The result is that
// of the state dump.
int32_t iq_write_state_log(pifgc c, const iq_event *event)
{
    iq_recorder *r = recorder_of(c);
    if (!r) return IQ_NO_MEMORY;
    // A suppressed call returns before the counter moves and before either file is touched, so the
    // event is missing from the event file too and the numbering has no gap.
    if ((r->flags & IQ_SUPPRESSED) && !(event && event->kind == IQ_USER_EXIT_EVENT))
        return IQ_OK;
    // One counter serves both files, so "# 12" in the state log and "# 12" in the event file head
    // the same event.
    const uint32_t entry = r->entries++;
    const place_names p = current_names(c);
    int32_t status = IQ_OK;
    if (r->log->file) {
        std::string keyword = event ? keyword_of(event->kind) : "";
        // Without an event, the heading names the statement play read last. iqfint_record_alert
        // uses this: it passes null after the alert's statement was read, and the entry is still
        // headed ALERT.
        if (!event && r->play->file && r->play->row >= 0) keyword = r->play->keywords[r->play->row].keyword;
        char head[256];
        std::snprintf(head, sizeof head, "# %u - %s:%s.%s - %s", entry, p.form, p.block, p.item,
                      name_or_null(keyword.c_str()));
        iq_stmt_write_line(r->log, "");
        iq_stmt_write_line(r->log, head);
        status = iq_dump_state(c);
        iq_stmt_write_line(r->log, "END");
    }
    if (r->record->file) {
        char head[256];
        std::snprintf(head, sizeof head, "# %u - %s:%s.%s", entry, p.form, p.block, p.item);
        iq_stmt_write_line(r->record, "");
        iq_stmt_write_line(r->record, head);
        if (event) {
            statement_words s;
            words_of(event, s);
            iq_stmt_write(r->record, 0, 0, keyword_of(event->kind).c_str(), s.count, s.words);
        }
    }
    return status;
}

// ---- recording

int32_t iqffi_write_event(pifgc c, int32_t kind, int32_t count, const intptr_t *a)
{
    IFZ_CHECK(c->ifgc_flg & IFGC_RECORDING, kSource);
    iq_recorder *r = recorder_of(c);
    if (!r) return iq_engine_status(IQ_NO_MEMORY);
    // A typed value waits until something else happens; writing it first keeps it ahead of the key
    // or click that followed it. The call comes back here with IQ_VALUE, which this test lets
    // through, and the pending mark is already off, so it does not recurse further.
    if (r->value_pending && kind != IQ_VALUE) iqfint_record_item_event(c, 0);
    // The number of arguments per kind, indexed by the kind itself with an unused entry 0: VALUE,
    // kind 4, takes 6. The unpacking below relies on these counts to stay inside the caller's
    // array.
    static const int32_t kCounts[14] = {0, 3, 1, 5, 6, 5, 2, 1, 5, 2, 0, 2, 0, 5};
    IFZ_CHECK(kind >= 1 && kind <= 13 && count == kCounts[kind], kSource);
    iq_event e{kind};
    auto text = [&](int32_t i) { return reinterpret_cast<const char *>(a[i]); };
    switch (kind) {
    case IQ_MENU: e.text[0] = text(0), e.text[1] = text(1), e.text[2] = text(2); break;
    case IQ_KEY:
    case IQ_ALERT: e.text[0] = text(0); break;
    case IQ_CLICK:
    case IQ_ACTIVATED:
    case IQ_VALUE:
        e.text[0] = text(0), e.text[1] = text(1), e.text[2] = text(2), e.number[0] = int32_t(a[3]);
        e.text[3] = text(4);
        if (kind == IQ_VALUE) e.flag = int32_t(a[5]);
        break;
    case IQ_SCROLL: e.text[0] = text(0), e.text[1] = text(1), e.number[1] = int32_t(a[2]), e.number[2] = int32_t(a[3]); break;
    case IQ_LOV:
    case IQ_USER_EXIT_EVENT: e.count = int32_t(a[0]), e.texts = reinterpret_cast<const char *const *>(a[1]); break;
    case IQ_WINDOW:
        e.text[0] = text(0), e.text[1] = text(1), e.number[0] = int32_t(a[2]);
        // The sizes are taken over for RESIZE alone, matching words_of, which writes them for that
        // action.
        if (e.number[0] == 4) e.number[1] = int32_t(a[3]), e.number[2] = int32_t(a[4]);
        break;
    case IQ_TIMER: e.text[0] = text(0), e.text[1] = text(1); break;
    default: break;
    }
    return iq_engine_status(iq_write_state_log(c, &e));
}

// Holds a typed value back instead of writing it at once. Posting again for the same form, block,
// item and record replaces the text, so several changes in one place end as a single VALUE event
// when iqfint_record_item_event runs.
void iq_post_item_event(pifgc c, iffm *form, ifbk *block, iffi_item *item, int32_t record, const char *value)
{
    iq_recorder *r = recorder_of(c);
    if (!r) return;
    // A value still pending for another item or record is an event of its own: it is written
    // before this one takes its place, so that no typed value is lost from the event file.
    if (r->value_pending && (r->value_form != form || r->value_block != block || r->value_item != item ||
                             r->value_record != record))
        iqfint_record_item_event(c, 0);
    // The copy is made before the old text is freed: if it fails, the recorder keeps its earlier
    // text and place unchanged.
    char *copy = strdup(value ? value : "");
    if (!copy) return;
    std::free(r->value_text);
    r->value_form = form, r->value_block = block, r->value_item = item, r->value_record = record;
    r->value_text = copy;
    r->value_pending = 1;
}

// Writes the pending value as a VALUE event, and does nothing when none is pending. auto_skip adds
// the AUTO-SKIP word, which play turns into a move to the next item.
int32_t iqfint_record_item_event(pifgc c, int32_t auto_skip)
{
    iq_recorder *r = recorder_of(c);
    if (!r || !r->value_pending) return 0;
    // Cleared before anything else, because committing the edit and writing the event may come
    // back to this function; a second entry then finds nothing pending and the value is written
    // once.
    r->value_pending = 0;
    // The typed text goes into the record before the state is logged with its event, as the
    // event's replay assigns it there, so that a session and its replay log the same states.
    if (r->value_block && r->value_block->runtime && r->value_item) {
        auto *record = static_cast<ifrc_record *>(r->value_block->runtime->current);
        const iffix_item_type *type = iffix_item_type_of(c, r->value_item);
        // The edit belongs to a widget on a row, so a record that is not shown gives a negative
        // row and is left alone.
        const int32_t row = record ? iwit_record_row(c, r->value_item, record) : -1;
        if (type && type->has_pending_edit && type->commit_edit && row >= 0 &&
            type->has_pending_edit(c, record, r->value_item, row))
            type->commit_edit(c, record, r->value_item, row);
    }
    // The mask is chosen here, before the text becomes an event argument, so the real value of a
    // SECURE item is not passed on to the writer.
    const char *value = r->value_item && item_secure(c, r->value_item) ? IQ_SECURE_MASK : r->value_text;
    const intptr_t a[6] = {intptr_t(r->value_form ? r->value_form->name : ""),
                           intptr_t(r->value_block ? r->value_block->name : ""),
                           intptr_t(r->value_item ? r->value_item->name : ""), r->value_record, intptr_t(value),
                           auto_skip};
    return iqffi_write_event(c, IQ_VALUE, 6, a);
}

// Records a CLICK. Unlike the value event, which falls back to empty names, this and
// iqfint_record_event2 read the names directly, so form, block and item must not be null. A null
// text is allowed and leaves the word out.
int32_t iqfint_record_event(pifgc c, iffm *form, ifbk *block, iffi_item *item, int32_t record, const char *text)
{
    const intptr_t a[5] = {intptr_t(form->name), intptr_t(block->name), intptr_t(item->name), record, intptr_t(text)};
    return iqffi_write_event(c, IQ_CLICK, 5, a);
}

int32_t iqfint_record_event2(pifgc c, iffm *form, ifbk *block, iffi_item *item, int32_t record, const char *text)
{
    const intptr_t a[5] = {intptr_t(form->name), intptr_t(block->name), intptr_t(item->name), record, intptr_t(text)};
    return iqffi_write_event(c, IQ_ACTIVATED, 5, a);
}

// Windows are recorded by number under a made-up name: window 3 becomes WINDOW3, which
// iqfint_replay_window takes apart again. The string lives until the event has been written, which
// happens inside the call below.
int32_t iqfint_record_event3(pifgc c, iffm *form, int32_t window, int32_t action, int32_t width, int32_t height)
{
    const std::string name = "WINDOW" + std::to_string(window);
    const intptr_t a[5] = {intptr_t(form->name), intptr_t(name.c_str()), action, width, height};
    return iqffi_write_event(c, IQ_WINDOW, 5, a);
}

// Takes the place from the current form and block, not from the caller. The closing 0 is not read;
// it brings the arguments to the five that kCounts asks for.
int32_t iqfint_record_scroll(pifgc c, int32_t direction, int32_t unit)
{
    const ifxc *run = c->current_run;
    const intptr_t a[5] = {intptr_t(c->ifgc_cfm ? c->ifgc_cfm->name : ""),
                           intptr_t(run && run->block ? run->block->name : ""), direction, unit, 0};
    return iqffi_write_event(c, IQ_SCROLL, 5, a);
}

// owner is the form identifier the timer was created under. The event names that form, which need
// not be the current one; the current form is used when no open form has the identifier.
int32_t iqfint_record_timer(pifgc c, int32_t owner, const char *name)
{
    IFZ_CHECK(ittlft(iftm_timer_list(c), owner, name) == 0, kSource);
    ifpfd *node = ifpfu_find_by_key(c, c->ifgc_open_forms, owner);
    const iffm *form = node && node->form ? node->form->form : c->ifgc_cfm;
    const intptr_t a[2] = {intptr_t(form && form->name ? form->name : ""), intptr_t(name)};
    return iqffi_write_event(c, IQ_TIMER, 2, a);
}

// Turns a menu code back into names, so that play can find the entry again: MAGIC for the fixed
// codes, CUSTOM for the form's menu module, DEFAULT for the built-in menu. A choice that cannot be
// named is not recorded, and the result is still 0.
int32_t iqmint_record_menu_event(pifgc c, int32_t code)
{
    // Tested before the module range, because these codes are also above 11049 and would otherwise
    // be taken for module entries. Of the range, just ABOUT, QUIT and UNDO are recorded.
    if (code >= 32769 && code <= 32784) {
        const char *entry = code == 32770 ? "ABOUT" : code == 32779 ? "QUIT" : code == 32784 ? "UNDO" : nullptr;
        if (!entry) return 0;
        const intptr_t a[3] = {intptr_t("MAGIC"), intptr_t("MAGIC"), intptr_t(entry)};
        return iqffi_write_event(c, IQ_MENU, 3, a);
    }
    // An entry of the form's menu module: its menu's name and its own, counted along the
    // module's entry list.
    if (code > 11049) {
        auto *menu = static_cast<pimgc>(c->menu);
        imin *m = menu ? menu->imgc_mdi : nullptr;
        // The index into the module's entry list, the inverse of the IMAD_ENTRY_BASE + i that
        // iqmint_replay_menu_event computes.
        const int32_t index = code - IMAD_ENTRY_BASE;
        if (!m || !m->module || index >= m->node_count) return 0;
        const imen &node = m->module->nodes[index];
        // Play searches by menu name and entry name, so an entry that lacks either could not be
        // found again.
        if (!node.menu || !node.name[0]) return 0;
        const intptr_t a[3] = {intptr_t("CUSTOM"), intptr_t(node.menu->name), intptr_t(node.name)};
        return iqffi_write_event(c, IQ_MENU, 3, a);
    }
    char menu[256], entry[256];
    if (iftmnu_menu_labels(c, code, menu, sizeof menu, entry, sizeof entry) != 0) return 0;
    const intptr_t a[3] = {intptr_t("DEFAULT"), intptr_t(menu), intptr_t(entry)};
    return iqffi_write_event(c, IQ_MENU, 3, a);
}

int32_t ifkint_record_key(pifgc c, const char *name)
{
    const intptr_t a[1] = {intptr_t(name)};
    return iqffi_write_event(c, IQ_KEY, 1, a);
}

// ---- play

ifxc *iq_find_form(pifgc c, const char *name)
{
    if (c->ifgc_cfm && c->ifgc_cfm->name && same(c->common, c->ifgc_cfm->name, name)) return c->current_run;
    for (ifpfd *node = c->ifgc_open_forms; node; node = node->next)
        if (node->form && node->form->form && node->form->form->name && same(c->common, node->form->form->name, name))
            return node->form;
    return nullptr;
}

namespace {

// The item an item event names, which must take operator events.
int32_t find_item(pifgc c, const char *form_name, const char *block_name, const char *item_name, ifxc **run,
                  ifbk **block, iffi_item **item)
{
    *run = iq_find_form(c, form_name);
    // *run may already be set when a later step fails, so callers must go by the status and not by
    // the pointers.
    if (!*run || !(*run)->form) return IQ_LOCATION;
    if (iffi_find_block_by_name(c, (*run)->form, block_name, std::strlen(block_name), block, nullptr) != 0)
        return IQ_LOCATION;
    if (iffi_find_item_in_block(c, *block, item_name, std::strlen(item_name), item, nullptr) != 0) return IQ_LOCATION;
    // An item that is not displayed could not have had an operator's event, so the statement
    // counts as naming a wrong place.
    if (!((*item)->iffi_flg & IFFI_DISPLAYED)) return IQ_LOCATION;
    return IQ_OK;
}

// For events whose effect play has produced itself: the engine, which was waiting for an action,
// is told that there is none to carry out.
void nothing_to_hand_on(pifgc c)
{
    c->pending_kind = IFGC_ACTION_NOTHING;
    c->pending_code = -3;
}

// A press of a push button or a toggle of a check box is replayed through the item's own view,
// as the operator's press or toggle was (its triggers fire, its value changes): true when it
// was delivered. Without a view on the screen the event only moves the cursor.
bool replay_through_view(pifgc c, ifbk *block, iffi_item *item, int32_t record, const char *text)
{
    uint32_t code = 0;
    if (item->kind_word == IFFI_BUTTON) code = IW_REPLAY_VALUE;
    if (item->kind_word == IFFI_CHECKBOX) code = IW_REPLAY_ACTIVATE;
    ut_context *tk = c->common->application;
    const iffix_item_type *type = iffix_item_type_of(c, item);
    // Record numbers in events count from 1, so record 3 is records[2]; 0 or a number past the
    // list cannot have a view. Any other gap, such as no window system or an item that is neither
    // button nor check box, also leaves the event to the caller.
    if (!code || !tk || !type || !type->row_widget || !block->runtime || record < 1 ||
        size_t(record) > block->runtime->records.size())
        return false;
    ifrc_record *node = block->runtime->records[size_t(record - 1)];
    // A record scrolled out of sight has a negative row and so no view.
    const int32_t row = iwit_record_row(c, item, node);
    ui_view *view = row >= 0 ? type->row_widget(c, node, item, row) : nullptr;
    if (!view) return false;
    ui_event e{};
    e.word[0] = code;
    e.word[1] = reinterpret_cast<uintptr_t>(view);
    e.word[2] = reinterpret_cast<uintptr_t>(text ? text : "MOUSE");
    uiedvw(tk, view, &e);
    return true;
}

}  // namespace

// Replays a VALUE event, or a CLICK that carries a text. Buttons and check boxes go through their
// view; other items get the text assigned to the block's current record or, in enter-query mode,
// to its query record. The record number counts for the view alone. value must not be null. A
// value the item refuses is dropped without an error, and play goes on.
int32_t iqfint_replay_value(pifgc c, const char *form, const char *block_name, const char *item_name, int32_t number,
                            const char *value, int32_t auto_skip)
{
    ifxc *run = nullptr;
    ifbk *block = nullptr;
    iffi_item *item = nullptr;
    if (const int32_t status = find_item(c, form, block_name, item_name, &run, &block, &item); status != IQ_OK)
        return status;
    if (replay_through_view(c, block, item, number, value)) return IQ_OK;
    // A text item's widget took the value as typed: within its length, in the item's case.
    std::string typed = value;
    // The mask is not typed text, so it is kept away from the length and case rules; otherwise a
    // short or case-converting item would alter it and the comparisons with IQ_SECURE_MASK below
    // would fail.
    if (item->kind_word == IFFI_TEXT_ITEM && std::strcmp(value, IQ_SECURE_MASK) != 0)
        typed = iwei_typed_text(c, item, typed);
    value = typed.c_str();
    ifrc_record *record = block->runtime ? block->runtime->current : nullptr;
    if (block->runtime && block->runtime->query_mode) {
        // In enter-query mode the value is a criterion of the query record, as typed.
        ifrc_record &query = block->runtime->query_record;
        if (std::strcmp(value, IQ_SECURE_MASK) != 0 &&
            iffrf_assign_value(c, &query, 0, item, value, std::strlen(value), 5) == 0 && item->iffi_fdn >= 0 &&
            size_t(item->iffi_fdn) < query.values.size())
            query.values[size_t(item->iffi_fdn)].iffr_flg |= 0x1;
        // Clearing the pointer keeps the ordinary change path below from also writing the value
        // into the current record.
        record = nullptr;
    }
    // A masked value was never recorded: there is nothing to type. The value is the operator's
    // typing replayed, and changes the record as typing does: a block in delayed locking locks
    // the row at the commit.
    if (record && std::strcmp(value, IQ_SECURE_MASK) != 0 && iffix_item_changeable(c, record, item) &&
        ifkupd_begin_change(c, block, record, item, 1, 1, 1) == 0 &&
        iffrf_assign_value(c, record, 0, item, value, std::strlen(value), 5) == 0)
        ifkupd_mark_changed(c, block, record, item);
    nothing_to_hand_on(c);
    // Auto-skip is replayed by appending a next-item step after the steps already queued, so those
    // run first.
    if (auto_skip && run->frames) {
        ifmi *cursor = run->frames->hifmi_head;
        while (cursor->next) cursor = cursor->next;
        // If nothing was waiting to run, the position is null and must be set for the engine to
        // reach the new step; an existing position is left where it is.
        if (iftm_push(c, &cursor, IFMI_NEXT_ITEM) && !run->frames->position) run->frames->position = run->frames->hifmi_head;
    }
    return IQ_OK;
}

// Replays a press through the item's view where it has one, and otherwise names the item as the
// place the cursor is to go to.
int32_t iqfint_replay_click(pifgc c, const char *form, const char *block_name, const char *item_name, int32_t number)
{
    ifxc *run = nullptr;
    ifbk *block = nullptr;
    iffi_item *item = nullptr;
    if (const int32_t status = find_item(c, form, block_name, item_name, &run, &block, &item); status != IQ_OK)
        return status;
    if (replay_through_view(c, block, item, number, nullptr)) return IQ_OK;
    // A click moves the cursor to the item.
    run->target_block = block;
    run->target_item = item;
    nothing_to_hand_on(c);
    return IQ_OK;
}

// An activation replays as a click does; the recorded text is not used.
int32_t iqfint_replay_activated(pifgc c, const char *form, const char *block_name, const char *item_name,
                                int32_t record, const char *)
{
    return iqfint_replay_click(c, form, block_name, item_name, record);
}

// Rebuilds the scroll event a scroll bar sends and delivers it to the bar's view, or straight to
// the engine's handler when there is no view. The block must have a scroll bar.
int32_t iqfint_replay_scroll(pifgc c, const char *form, const char *block_name, const char *direction,
                             const char *unit, int32_t record)
{
    ifxc *run = iq_find_form(c, form);
    ifbk *block = nullptr;
    if (!run || iffi_find_block_by_name(c, run->form, block_name, std::strlen(block_name), &block, nullptr) != 0 ||
        !block->scroll_bar)
        return IQ_LOCATION;
    ifkprg_scroll_bar *bar = block->scroll_bar;
    ut_context *tk = c->common->application;
    auto *view = static_cast<ui_view *>(bar->view);
    // The bar's range and increments as the screen has them; without one, as the engine keeps
    // them, with the page the bar is made with.
    int32_t minimum = bar->minimum, maximum = bar->maximum, visible = bar->visible, position = bar->position;
    int32_t line = 1, page = ifkcu_page_size(block->window.count > 0 ? block->window.count : 1);
    if (tk && view) {
        ui_scrollbar_attrs a{};
        a.mask = UISBA_THUMBVALUE | UISBA_THUMBSIZE | UISBA_RANGE | UISBA_LINEINCREMENT | UISBA_PAGEINCREMENT;
        if (uisbg(tk, view, &a) == 0)
            minimum = a.minimum, maximum = a.maximum, visible = a.thumbsize, position = a.thumbvalue,
            line = a.lineincrement, page = a.pageincrement;
    }
    const auto is = [&](const char *word, const char *name) {
        return word && ics_compare(c->common, word, std::strlen(word), name, std::strlen(name), 1) == 0;
    };
    // The thumb covers visible units, so its highest position lies that far below the maximum: a
    // range of 0 to 100 with a thumb of 10 ends at 90. The max keeps last from falling below
    // minimum, which std::clamp below requires.
    const int32_t last = std::max(minimum, maximum - visible);
    int32_t kind = 0, target = 0;
    if (is(direction, "UP") && (is(unit, "PAGE") || is(unit, "ONE"))) {
        kind = is(unit, "PAGE") ? 1 : 3;
        target = std::min(position + (kind == 1 ? page : line), last);
    } else if (is(direction, "DOWN") && (is(unit, "PAGE") || is(unit, "ONE"))) {
        kind = is(unit, "PAGE") ? 2 : 4;
        target = std::max(position - (kind == 2 ? page : line), minimum);
    } else if (is(direction, "TO") && is(unit, "TOP")) {
        kind = 5, target = minimum;
    } else if (is(direction, "TO") && is(unit, "BOTTOM")) {
        kind = 6, target = last;
    } else if (is(direction, "TO") && is(unit, "RECORD")) {
        // Records count from 1 and positions from 0: record 25 goes to position 24. A statement
        // without a record number has 0 here, and its -1 is brought up to the minimum.
        kind = 8, target = std::clamp(record - 1, minimum, last);
    } else {
        return IQ_INVALID;
    }
    ui_event e{};
    e.word[0] = UIEV_SCROLL;
    e.word[1] = reinterpret_cast<uintptr_t>(view);
    e.word[2] = uintptr_t(0);
    e.word[3] = uint16_t(minimum);
    e.word[4] = uint16_t(maximum);
    e.word[5] = uint16_t(target);
    e.word[6] = uint16_t(visible);
    e.word[7] = uintptr_t(kind);
    if (tk && view) uiedvw(tk, view, &e);
    else ifkprg_scroll_bar_event(tk, &e, bar);
    return IQ_OK;
}

int32_t iqfint_replay_window(pifgc c, const char *form, const char *window, int32_t action, int32_t width,
                             int32_t height)
{
    ifxc *run = iq_find_form(c, form);
    if (!run || !window || std::strncmp(window, "WINDOW", 6) != 0) return IQ_LOCATION;
    // atoi gives 0 when no digits follow WINDOW, and the range test then refuses the name.
    const int32_t number = std::atoi(window + 6);
    if (number < 1 || number > run->form->window_view_count) return IQ_LOCATION;
    // On the screen the window hears the event as it heard the operator's; without one the
    // event's trigger is noted for the engine directly.
    if (iwwn_replay_window_event(c, run->form, number, action, width, height) != 0) {
        // In the order of kWindowActions, so action 4, RESIZE, picks the last code.
        static const int32_t kCodes[4] = {UIEV_WIN_ACTIVATED, UIEV_WIN_DEACTIVATED, UIEV_WIN_CLOSED, UIEV_RESIZE};
        if (action >= 1 && action <= 4) ifztma_note_window_event(c, kCodes[action - 1], number);
    }
    nothing_to_hand_on(c);
    return IQ_OK;
}

// The timer is looked up under the identifier of the named form, the same pair of owner and name
// that iqfint_record_timer checks.
int32_t iqfint_replay_timer(pifgc c, const char *form, const char *timer)
{
    ifxc *run = iq_find_form(c, form);
    if (!run) return IQ_LOCATION;
    return ittl_replay_timer_event(iftm_timer_list(c), run->form_identifier, timer) == 0 ? IQ_OK : IQ_LOCATION;
}

// Carries out a recorded menu choice by its kind: DEFAULT and MAGIC become a pending action for
// the engine, CUSTOM is run through the menu module. An entry that is not found is IQ_LOCATION, an
// unknown kind IQ_INVALID. When a session is played and recorded at once, the choice is recorded
// again here, before the engine acts on it.
int32_t iqmint_replay_menu_event(pifgc c, const char *kind, const char *menu, const char *entry)
{
    if (same(c->common, kind, "DEFAULT")) {
        int32_t code = 0;
        if (iftmnu_menu_command(c, &code, menu, entry) != 0) return IQ_LOCATION;
        itcn_set_message_text(c->common, "", 0, 0);
        if (c->ifgc_flg & IFGC_RECORDING) iqmint_record_menu_event(c, code);
        c->pending_kind = IFGC_ACTION_OPERATOR;
        c->pending_code = code == 1000 ? IFMI_EXIT : code;
        return IQ_OK;
    }
    if (same(c->common, kind, "CUSTOM")) {
        // The entry of the form's menu module with that menu and entry name, carried out by
        // the menu runtime as a choice on its bar is.
        auto *runtime = c->menu_mode == IFTMNU_MODULE ? static_cast<pimgc>(c->menu) : nullptr;
        imin *m = runtime ? runtime->imgc_mdi : nullptr;
        int32_t code = 0;
        // Stops at the first match, with a code of 0 meaning not found yet. When no menu module is
        // in use m is null, the loop does not run and the entry counts as a wrong location.
        for (int32_t i = 0; m && m->module && i < m->node_count && !code; ++i) {
            const imen &node = m->module->nodes[i];
            if (node.menu && node.name[0] && same(c->common, node.menu->name, menu) && same(c->common, node.name, entry))
                code = IMAD_ENTRY_BASE + i;
        }
        if (!code) return IQ_LOCATION;
        itcn_set_message_text(c->common, "", 0, 0);
        if (c->ifgc_flg & IFGC_RECORDING) iqmint_record_menu_event(c, code);
        c->pending_kind = IFGC_ACTION_OPERATOR;
        c->pending_code = -3;
        // Called after the pending fields are set, so whatever the menu runtime puts into them
        // stays in force.
        iftmnu_form_event(c, code);
        return IQ_OK;
    }
    if (!same(c->common, kind, "MAGIC")) return IQ_INVALID;
    // The same three codes that iqmint_record_menu_event writes as MAGIC entries.
    const int32_t code = same(c->common, entry, "ABOUT") ? 32770
                         : same(c->common, entry, "QUIT") ? 32779
                         : same(c->common, entry, "UNDO") ? 32784
                                                          : 0;
    if (!code) return IQ_LOCATION;
    itcn_set_message_text(c->common, "", 0, 0);
    if (code == 32779) {
        c->pending_kind = IFGC_ACTION_OPERATOR;
        c->pending_code = 32;
        if (c->ifgc_flg & IFGC_RECORDING) iqmint_record_menu_event(c, code);
        return IQ_OK;
    }
    c->pending_kind = IFGC_ACTION_MENU;
    c->pending_code = code;
    return IQ_OK;
}

// Answers an alert from the event file: the next statement must be an ALERT, and the button with
// its label is the answer. The buttons return 1, 2 and 4, not 3 for the third. A read that failed,
// which iqffi_read_event has already reported, and a label that matches no button return 0.
int32_t iqfint_replay_alert(pifgc c, const char *const labels[3])
{
    iq_event e{};
    if (iqffi_read_event(c, IQ_ALERT, &e) != 0) return 0;
    for (int32_t i = 0; i < 3; ++i)
        if (labels[i] && same(c->common, labels[i], e.text[0])) return i == 2 ? 4 : i + 1;
    return 0;
}

// During play with a state log and no recording, there is no event to write but the alert still
// gets its entry; the null event lets the heading take the keyword from the statement just played.
void iqfint_record_alert(pifgc c, const char *label)
{
    if (c->ifgc_flg & IFGC_RECORDING) {
        const intptr_t a[1] = {intptr_t(label ? label : "<NONE>")};
        iqffi_write_event(c, IQ_ALERT, 1, a);
    } else if (c->ifgc_flg & IFGC_STATE_LOG) {
        iq_write_state_log(c, nullptr);
    }
}

int32_t iq_read_event(pifgc c, iq_event *event)
{
    iq_recorder *r = recorder_of(c);
    return r ? iq_stmt_read(r->play, event) : IQ_NO_MEMORY;
}

// Reads the next play statement; expected 0 takes any kind, another value makes a different kind
// IQ_INVALID. Failures are reported here, and reporting may close the recorder, so after a
// non-zero result the caller must not use the event's texts or the recorder.
int32_t iqffi_read_event(pifgc c, int32_t expected, iq_event *event)
{
    IFZ_CHECK(c->ifgc_flg & IFGC_PLAYING, kSource);
    int32_t status = iq_read_event(c, event);
    if (status == IQ_OK && expected && event->kind != expected) status = IQ_INVALID;
    if (status != IQ_OK) iq_report_play_error(c, status);
    return iq_engine_status(status);
}

// Writes the reason play ended into the state log, if one is open, and stops play. The end of the
// event file arrives here too, as do breakpoints. IQ_MISSING_USER_EXIT is reported without
// stopping.
int32_t iq_report_play_error(pifgc c, int32_t status)
{
    iq_recorder *r = recorder_of(c);
    if (!r) return iq_engine_status(status);
    // An unknown keyword has no row in the table, so the statement's first word is shown as it was
    // read.
    const char *keyword = r->play->row >= 0 ? r->play->keywords[r->play->row].keyword
                          : r->play->count > 0 ? r->play->words[0]
                                               : "";
    const unsigned line = r->play->line;
    // Larger than the longest word plus the wording around it, so an overlong unknown keyword
    // still leaves room for the line number.
    char message[2400];
    const char *code = "UNSPECIFIED";
    switch (status) {
    case IQ_EOF: code = "EOF", std::snprintf(message, sizeof message, "Premature EOF"); break;
    case IQ_UNKNOWN: code = "CMD_UNKNOWN", std::snprintf(message, sizeof message, "Play event '%s' unknown, line %u", keyword, line); break;
    case IQ_SYNTAX: code = "CMD_SYNTAX", std::snprintf(message, sizeof message, "Play event '%s' syntax error, line %u", keyword, line); break;
    case IQ_INVALID: code = "CMD_INVALID", std::snprintf(message, sizeof message, "Play event '%s' invalid,  line %u", keyword, line); break;
    case IQ_NO_MEMORY: code = "MEMORY", std::snprintf(message, sizeof message, "Out of memory"); break;
    case IQ_OPEN_PLAY: code = "OPEN_PLAY", std::snprintf(message, sizeof message, "Cannot open Play file '%s'", r->play->path ? r->play->path : ""); break;
    case IQ_OPEN_RECORD: code = "OPEN_RECORD", std::snprintf(message, sizeof message, "Cannot open Record file '%s'", r->record->path ? r->record->path : ""); break;
    case IQ_USER_EXIT: code = "USER_EXIT", std::snprintf(message, sizeof message, "Processing user exit, line %u", line); break;
    case IQ_LOCATION: code = "LOC_INVALID", std::snprintf(message, sizeof message, "Play event '%s' has invalid location,  line %u", keyword, line); break;
    case IQ_MISSING_USER_EXIT: code = "MISSING_USER_EXIT", std::snprintf(message, sizeof message, "Missing user exit, line %u", line); break;
    default: std::snprintf(message, sizeof message, "An unspecified error has occured"); break;
    }
    if (r->log->file) {
        const place_names p = current_names(c);
        char head[256];
        std::snprintf(head, sizeof head, "# %s:%s.%s", p.form, p.block, p.item);
        iq_stmt_write_line(r->log, "");
        iq_stmt_write_line(r->log, head);
        if (status == IQ_BREAKPOINT) {
            iq_stmt_write_line(r->log, "# Breakpoint");
        } else {
            const char *words[] = {code, message};
            iq_stmt_write(r->log, 0, 0, "ERROR", 2, words);
        }
    }
    // Must come last: stopping play can delete the recorder, and keyword may point into its play
    // file.
    if (status != IQ_MISSING_USER_EXIT) iqffi_stop_play(c);
    return iq_engine_status(status);
}

// Ends play and gives the session back to the operator. With a state log and no recording the
// recorder has no further use and is closed; while recording it stays, since new events still go
// to it.
void iqffi_stop_play(pifgc c)
{
    if ((c->ifgc_flg & IFGC_STATE_LOG) && !(c->ifgc_flg & IFGC_RECORDING)) iq_close_recorder(c);
    c->ifgc_flg &= ~IFGC_PLAYING;
    if (ittl_list *list = iftm_timer_list(c)) ittl_restart_timers(list, list->first);
    // The flag is on just for the length of the call that wakes the window system, and must not
    // outlast it.
    c->ifgc_flg |= IFGC_WAKING;
    if (c->common->application) uiwsqu(c->common->application);
    c->ifgc_flg &= ~IFGC_WAKING;
}

// One step of play, called where the engine would wait for the operator: read a statement, log it,
// replay it and, if recording, record it again. A non-zero result means that play could not go on
// with this event and the failure has been reported.
int32_t iqffi_replay_event(pifgc c)
{
    iq_event e{};
    const int32_t read = iqffi_read_event(c, 0, &e);
    if (read != 0) return read;
    const uint32_t flags = c->ifgc_flg;
    const bool log_only = (flags & IFGC_STATE_LOG) && !(flags & IFGC_RECORDING);
    // With a log and no recording, most events are logged before they are replayed, so the entry
    // shows the state the event met. A VALUE waits until the end of the function, because
    // recording also logs it with the text already in the record.
    if (log_only && e.kind != IQ_VALUE && e.kind != IQ_LOV && e.kind != IQ_WINDOW) iq_write_state_log(c, &e);
    int32_t status = IQ_OK;
    switch (e.kind) {
    case IQ_MENU: status = iqmint_replay_menu_event(c, e.text[0], e.text[1], e.text[2]); break;
    case IQ_KEY: status = ifkint_replay_key(c, e.text[0]) == 0 ? IQ_OK : IQ_NO_MEMORY; break;
    case IQ_CLICK:
        status = e.text[3] ? iqfint_replay_value(c, e.text[0], e.text[1], e.text[2], e.number[0], e.text[3], 0)
                           : iqfint_replay_click(c, e.text[0], e.text[1], e.text[2], e.number[0]);
        break;
    case IQ_VALUE: status = iqfint_replay_value(c, e.text[0], e.text[1], e.text[2], e.number[0], e.text[3], e.flag); break;
    case IQ_SCROLL: status = iqfint_replay_scroll(c, e.text[0], e.text[1], e.text[2], e.text[3], e.number[0]); break;
    case IQ_LOV: status = IQ_INVALID; break;
    case IQ_ALERT:
    // An alert's answer is read by iqfint_replay_alert while the alert is up. One that turns up
    // here means that the run no longer follows the event file.
    case IQ_USER_EXIT_EVENT: status = IQ_INVALID; break;
    case IQ_WINDOW: status = iqfint_replay_window(c, e.text[0], e.text[1], e.number[0], e.number[1], e.number[2]); break;
    case IQ_TIMER: status = iqfint_replay_timer(c, e.text[0], e.text[1]); break;
    case IQ_NOOP: nothing_to_hand_on(c); break;
    case IQ_ACTIVATED: status = iqfint_replay_activated(c, e.text[0], e.text[1], e.text[2], e.number[0], e.text[3]); break;
    default: status = IQ_INVALID; break;
    }
    if (status != IQ_OK) return iq_report_play_error(c, status);
    if (c->ifgc_flg & IFGC_RECORDING) {
        // What the item and key handlers record of an operator's action, for the replayed one.
        if (e.kind == IQ_KEY) {
            ifkint_record_key(c, e.text[0]);
        } else if (e.kind == IQ_VALUE) {
            ifxc *run = iq_find_form(c, e.text[0]);
            ifbk *block = nullptr;
            iffi_item *item = nullptr;
            if (run && iffi_find_block_by_name(c, run->form, e.text[1], std::strlen(e.text[1]), &block, nullptr) == 0 &&
                iffi_find_item_in_block(c, block, e.text[2], std::strlen(e.text[2]), &item, nullptr) == 0) {
                // Posted as pending, as typing is, so repeated values for one item merge and the
                // next event of another kind writes it out.
                iq_post_item_event(c, run->form, block, item, e.number[0], e.text[3]);
                // Auto-skip is not part of the pending value, so the event must be written at once
                // or the word would be lost.
                if (e.flag) iqfint_record_item_event(c, 1);
            }
        } else if (e.kind == IQ_NOOP) {
            iq_write_state_log(c, &e);
        }
    }
    if (e.kind == IQ_VALUE && (c->ifgc_flg & IFGC_STATE_LOG) && !(c->ifgc_flg & IFGC_RECORDING))
        iq_write_state_log(c, &e);
    return 0;
}
