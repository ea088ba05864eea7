// Find and replace in the text of the focused field or text edit: the search record with
// its three engines (the common area's regular expressions, its plain search for
// single-byte character sets, the own plain search over character codes otherwise), the
// item callbacks that select and replace in the toolkit item, and the dialog's commands
// with the question at the end of the text.
//
// Positions are character offsets; a match is [start, end), so a one-character match is a
// match too (an end counted inclusively would make it look like no selection at all).
//
// Entry points: find_search_create, find_search_set, find_search_get, find_search_run,
// find_search_destroy, dlg_find_state_create, dlg_find_state_free, dlg_find_next.
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "ca_regex.h"
#include "ca_search.h"
#include "dialog_internal.h"
#include "dialog_items.h"
#include "esv.h"
#include "kolvane.h"
#include "k25_messages.h"

struct find_search {
    run_context *rc = nullptr;
    std::string text;              // the text searched, as bytes
    std::vector<uint32_t> codes;   // its characters, for a multibyte character set
    bool multibyte = false;
    uint16_t flags = FIND_SELECT | 0x1;
    find_select_fn select = nullptr;
    find_replace_fn replace_select = nullptr, replace = nullptr;
    find_filter_fn filter = nullptr;
    void *data = nullptr;
    int32_t stop = 0, next = 0, match_start = 0, match_end = 0;
    ca_char_table *table = nullptr;
    ca_automaton *regex = nullptr;
    ca_string_searcher *plain = nullptr;
    find_plain_pattern *own = nullptr;
    int32_t state = FIND_END;
    std::string pattern;
    uint32_t options = 0;
    // The engine's scan: where it began and how far the reader went.
    int32_t scan_from = 0;
    size_t read_at = 0;
};

namespace {

int32_t char_count(const find_search *s) { return s->multibyte ? int32_t(s->codes.size()) : int32_t(s->text.size()); }

void to_codes(run_context *rc, const std::string &text, std::vector<uint32_t> &out)
{
    out.clear();
    esv_iter it;
    esv_iter_init(text.data(), uint32_t(text.size()), &it, rc->ca->langp, &rc->ca->global, 0);
    while (it.position < it.start + it.length) {
        unsigned char *before = it.position;
        out.push_back(esv_iter_char(&it, &rc->ca->global));
        esv_iter_next(&it, &rc->ca->global);
        if (it.position == before) break;
    }
}

void release_engines(find_search *s)
{
    ca_context *ca = s->rc->ca;
    if (s->regex) carfdestroy(ca, s->table, s->regex);
    if (s->plain) causdestroy(ca, s->plain);
    find_plain_destroy(s->own);
    s->regex = nullptr, s->plain = nullptr, s->own = nullptr;
}

// The next byte or character of the text from the scan's start; 0 at the end.
int read_byte(ca_context *, uintptr_t argument)
{
    auto *s = reinterpret_cast<find_search *>(argument);
    size_t at = size_t(s->scan_from) + s->read_at;
    if (at >= s->text.size()) return 0;
    ++s->read_at;
    return static_cast<unsigned char>(s->text[at]);
}

uint32_t read_code(void *argument)
{
    auto *s = static_cast<find_search *>(argument);
    size_t at = size_t(s->scan_from) + s->read_at;
    if (at >= s->codes.size()) return 0;
    ++s->read_at;
    return s->codes[at];
}

void set_case(find_search *s)
{
    const bool exact = (s->options & FIND_OPT_CASE) != 0;
    ca_context *ca = s->rc->ca;
    if (s->regex) {
        carx_record r{};
        r.mask = 1u << 20;
        r.word[20] = reinterpret_cast<uintptr_t>(exact ? carxscmatch : carxicmatch);
        carxset(ca, s->table, &r);
    }
    if (s->plain) {
        caus_attributes a{};
        a.mask = CAUS_ATTR_MATCH;
        a.match = exact ? causscmatch : causicmatch;
        causset(ca, s->plain, &a);
    }
    if (s->own) {
        find_plain_destroy(s->own);
        std::vector<uint32_t> codes;
        to_codes(s->rc, s->pattern, codes);
        s->own = codes.empty() ? nullptr : find_plain_create(codes.data(), uint32_t(codes.size()), read_code, s, exact);
        find_plain_set_language(s->own, s->rc->ca->langp, &s->rc->ca->global);
    }
}

void compile(find_search *s)
{
    release_engines(s);
    if (s->pattern.empty()) return;
    ca_context *ca = s->rc->ca;
    if (s->options & FIND_OPT_REGEX) {
        if (s->multibyte) {
            std::vector<uint32_t> codes;
            to_codes(s->rc, s->pattern, codes);
            s->regex = carfcreate(ca, s->table, codes.data(), uint32_t(codes.size()), 3);
        } else {
            s->regex = carfcreate(ca, s->table, s->pattern.data(), uint32_t(s->pattern.size()), 0);
        }
    } else if (!s->multibyte) {
        s->plain = causcreate(ca, s->pattern.data(), uint32_t(s->pattern.size()), read_byte,
                              reinterpret_cast<uintptr_t>(s));
    } else {
        std::vector<uint32_t> codes;
        to_codes(s->rc, s->pattern, codes);
        s->own = find_plain_create(codes.data(), uint32_t(codes.size()), read_code, s, 0);
    }
    set_case(s);
}

void take_text(find_search *s, const char *text, int32_t length)
{
    s->text.assign(text ? text : "", text ? (length >= 0 ? size_t(length) : std::strlen(text)) : 0);
    if (s->multibyte) to_codes(s->rc, s->text, s->codes);
}

// A replacement's new text takes the place of the searched one; the positions after the
// match move by the change in length.
void after_replace(find_search *s, char *replaced, int32_t start, int32_t end)
{
    if (!replaced) return;
    const int32_t before = char_count(s);
    take_text(s, replaced, -1);
    rmem_free(s->rc, replaced);
    const int32_t change = char_count(s) - before;
    if (end <= s->stop) s->stop += change;
    else if (s->stop > start) s->stop = start;
    s->match_start = s->match_end = s->next = end + change;
    s->state = FIND_MATCHED;
}

// A match of the engine at [start, end) of the whole text: 1 stops the engine.
int32_t on_match(find_search *s, int32_t start, int32_t end)
{
    if (end <= start) return 0;
    if (s->filter && !s->filter(s->data, start, end)) {
        s->state = FIND_FILTERED;
        return 1;
    }
    const int32_t length = int32_t(s->text.size());
    if ((s->flags & FIND_REPLACE_EACH) && s->replace) {
        after_replace(s, s->replace(s->data, s->text.c_str(), length, start, end), start, end);
        return 1;
    }
    if ((s->flags & FIND_SELECT) && s->select) {
        s->match_start = start, s->match_end = end;
        s->select(s->data, s->text.c_str(), length, start, end);
        s->next = end;
        s->state = FIND_MATCHED;
        return 1;
    }
    if ((s->flags & FIND_REPLACE_SELECT) && s->replace_select) {
        after_replace(s, s->replace_select(s->data, s->text.c_str(), length, start, end), start, end);
        return 1;
    }
    return 0;
}

uint32_t regex_result(ca_context *, uint32_t code, uintptr_t argument, uint32_t start, uint32_t finish)
{
    auto *s = reinterpret_cast<find_search *>(argument);
    if (code == CARF_ENTERED) return CARF_EXTEND;
    if (code != CARF_ENDED) return CARF_ACCEPT;
    return on_match(s, s->scan_from + int32_t(start), s->scan_from + int32_t(finish) + 1) ? CARF_STOP : CARF_ACCEPT;
}

uint32_t plain_result(ca_context *, uintptr_t argument, uint32_t position, uint32_t length)
{
    auto *s = reinterpret_cast<find_search *>(argument);
    int32_t start = s->scan_from + int32_t(position);
    return uint32_t(on_match(s, start, start + int32_t(length)));
}

int32_t own_result(void *argument, uint32_t offset, uint32_t length)
{
    auto *s = static_cast<find_search *>(argument);
    int32_t start = s->scan_from + int32_t(offset);
    return on_match(s, start, start + int32_t(length));
}

void apply(find_search *s, const find_request *r)
{
    const uint32_t m = r->mask;
    if (m & FIND_REQ_TEXT) take_text(s, r->text, (m & FIND_REQ_LENGTH) ? r->length : -1);
    if (m & FIND_REQ_FLAGS) s->flags = r->flags;
    if (m & FIND_REQ_SELECT) s->select = r->select;
    if (m & FIND_REQ_REPLACE_SELECT) s->replace_select = r->replace_select;
    if (m & FIND_REQ_REPLACE) s->replace = r->replace;
    if (m & FIND_REQ_FILTER) s->filter = r->filter;
    if (m & FIND_REQ_DATA) s->data = r->data;
    if (m & FIND_REQ_MATCH) s->match_start = r->match_start, s->match_end = r->match_end;
    if (m & FIND_REQ_POSITION) s->stop = s->next = s->match_start = s->match_end = r->position;
    if (m & FIND_REQ_NEXT) s->next = r->next_start;
    bool recompile = false;
    if (m & FIND_REQ_PATTERN) {
        s->pattern.assign(r->pattern ? r->pattern : "",
                          r->pattern ? ((m & FIND_REQ_PATTERN_LENGTH) ? size_t(r->pattern_length) : std::strlen(r->pattern)) : 0);
        recompile = true;
    }
    if (m & FIND_REQ_OPTIONS) {
        const bool regex_changed = ((s->options ^ r->options) & FIND_OPT_REGEX) != 0;
        s->options = r->options;
        if (regex_changed) recompile = true;
        else set_case(s);
    }
    if (recompile) compile(s);
}

}  // namespace

find_search *find_search_create(run_context *rc, const find_request *request)
{
    auto *s = new (std::nothrow) find_search;
    if (!s) return nullptr;
    s->rc = rc;
    s->multibyte = rc->ca->langp && !(rc->ca->langp->flags & (ESV_LANG_SINGLE_BYTE | ESV_LANG_TABLE_DRIVEN));
    s->table = carxcreate(rc->ca, nullptr);
    if (!s->table) {
        delete s;
        return nullptr;
    }
    if (request) apply(s, request);
    return s;
}

int32_t find_search_set(run_context *, find_search *search, const find_request *request)
{
    if (!search || !request) return 1;
    apply(search, request);
    return 0;
}

int32_t find_search_get(run_context *, find_search *s, find_request *r)
{
    if (!s || !r) return 1;
    const uint32_t m = r->mask;
    if (m & FIND_REQ_TEXT) r->text = s->text.c_str(), r->length = int32_t(s->text.size());
    if (m & FIND_REQ_FLAGS) r->flags = s->flags;
    if (m & FIND_REQ_SELECT) r->select = s->select;
    if (m & FIND_REQ_REPLACE_SELECT) r->replace_select = s->replace_select;
    if (m & FIND_REQ_REPLACE) r->replace = s->replace;
    if (m & FIND_REQ_FILTER) r->filter = s->filter;
    if (m & FIND_REQ_DATA) r->data = s->data;
    if (m & FIND_REQ_MATCH) r->match_start = s->match_start, r->match_end = s->match_end;
    if (m & FIND_REQ_PATTERN) r->pattern = s->pattern.c_str(), r->pattern_length = int32_t(s->pattern.size());
    if (m & FIND_REQ_POSITION) r->position = s->stop;
    if (m & FIND_REQ_NEXT) r->next_start = s->next;
    if (m & FIND_REQ_OPTIONS) r->options = s->options;
    return 0;
}

void find_search_destroy(run_context *, find_search *search)
{
    if (!search) return;
    release_engines(search);
    carxdestroy(search->rc->ca, search->table);
    delete search;
}

int32_t find_search_run(run_context *, find_search *s)
{
    if (s->flags & (FIND_SELECT | FIND_REPLACE_SELECT)) s->match_start = s->match_end = s->next;
    s->state = FIND_END;
    const int32_t length = int32_t(s->text.size());
    if ((s->flags & FIND_REPLACE_FIRST) && s->match_end > s->match_start && s->replace_select) {
        const int32_t start = s->match_start, end = s->match_end;
        after_replace(s, s->replace_select(s->data, s->text.c_str(), length, start, end), start, end);
        return s->state;
    }
    s->scan_from = s->match_end;
    s->read_at = 0;
    if (s->scan_from > char_count(s)) return s->state;
    ca_context *ca = s->rc->ca;
    if (s->regex) {
        if (s->multibyte)
            carfrun(ca, s->table, s->regex, s->codes.data() + s->scan_from, uint32_t(char_count(s) - s->scan_from), 3,
                    regex_result, reinterpret_cast<uintptr_t>(s));
        else
            carfrun(ca, s->table, s->regex, s->text.data() + s->scan_from, uint32_t(length - s->scan_from), 0,
                    regex_result, reinterpret_cast<uintptr_t>(s));
    } else if (s->plain) {
        caussearch(ca, s->plain, plain_result, reinterpret_cast<uintptr_t>(s));
    } else if (s->own) {
        find_plain_search(s->own, own_result, s);
    }
    return s->state;
}

// ---- The dialog's side: item callbacks and commands -------------------------------------

namespace {

ut_context *toolkit(run_context *rc) { return static_cast<ut_context *>(rc->store_context); }

int state_kind(const find_state *st) { return st->text_edit ? ITEM_TEXT_EDIT : ITEM_FIELD; }

int32_t find_select_match(void *data, const char *, int32_t, int32_t start, int32_t end)
{
    auto *st = static_cast<find_state *>(data);
    item_select_range(st->rc, st->item, state_kind(st), start, end);
    return 0;
}

// Replaces [start, end) of the item by the replacement and answers the item's new text.
char *replace_in_item(find_state *st, int32_t start, int32_t end, bool select)
{
    run_context *rc = st->rc;
    ut_context *tk = toolkit(rc);
    const char *with = st->replacement ? st->replacement : "";
    ui_string text{const_cast<char *>(with), -1, 0};
    const int kind = state_kind(st);
    int status = kind == ITEM_FIELD ? uifire(tk, st->item, start, end, &text) : uitere(tk, st->item, start, end, &text);
    if (status != 0) return nullptr;
    if (kind == ITEM_FIELD) uifino(tk, st->item);
    else uiteno(tk, st->item);
    item_text now;
    if (!item_read_text(rc, st->item, kind, &now)) return nullptr;
    if (select) {
        std::vector<uint32_t> codes;
        to_codes(rc, with, codes);
        item_select_range(rc, st->item, kind, start, start + int32_t(codes.size()));
    }
    return rmem_strdup(rc, now.text.c_str());
}

char *find_replace_match(void *data, const char *, int32_t, int32_t start, int32_t end)
{
    return replace_in_item(static_cast<find_state *>(data), start, end, false);
}

char *find_replace_and_select(void *data, const char *, int32_t, int32_t start, int32_t end)
{
    return replace_in_item(static_cast<find_state *>(data), start, end, true);
}

// After the question at the end of the text, the search goes on from the start and stops at
// the first match at or past where the pass began (the stop position).
int32_t find_stop_at_wrap_end(void *data, int32_t start, int32_t)
{
    auto *st = static_cast<find_state *>(data);
    find_request r{};
    r.mask = FIND_REQ_POSITION;
    find_search_get(st->rc, st->search, &r);
    return start < r.position ? 1 : 0;
}

void set_filter(find_state *st, find_filter_fn filter)
{
    find_request r{};
    r.mask = FIND_REQ_FILTER;
    r.filter = filter;
    find_search_set(st->rc, st->search, &r);
}

// The end of the text: 1 when the search goes on from the start, 0 when the command ends
// (*finished 1 when it ended with the end-of-search message, 0 when the user said No).
int32_t find_wrap_question(find_state *st, int32_t *finished)
{
    run_context *rc = st->rc;
    find_request r{};
    r.mask = FIND_REQ_POSITION;
    find_search_get(rc, st->search, &r);
    const int32_t stop = r.position;
    if (stop == 0 || (st->flags & 0x10)) {
        fe_alert(rc, 2, (st->flags & 0x20) ? 20122 : 20123, nullptr, 10306, 0, 0, 1, 0, nullptr);
        find_request back{};
        back.mask = FIND_REQ_MATCH | FIND_REQ_NEXT;
        back.match_start = back.match_end = back.next_start = stop;
        find_search_set(rc, st->search, &back);
        st->flags &= ~uint32_t(0x10 | 0x20);
        set_filter(st, nullptr);
        *finished = 1;
        return 0;
    }
    if (fe_alert(rc, 2, 20124, nullptr, 20100, 20101, 0, 1, 0, nullptr) != 1) {
        *finished = 0;
        return 0;
    }
    st->flags |= 0x10;
    find_request restart{};
    restart.mask = FIND_REQ_MATCH | FIND_REQ_NEXT;
    set_filter(st, find_stop_at_wrap_end);
    find_search_set(rc, st->search, &restart);
    return 1;
}

}  // namespace

namespace {

// The search works on an item through these: selecting a match, replacing it (and selecting
// the replacement), and, once set as the filter, stopping where a wrapped search began.
void find_install_item_callbacks(find_request *r, find_state *st)
{
    r->mask |= FIND_REQ_SELECT | FIND_REQ_REPLACE_SELECT | FIND_REQ_REPLACE | FIND_REQ_DATA;
    r->select = find_select_match;
    r->replace_select = find_replace_and_select;
    r->replace = find_replace_match;
    r->data = st;
}

}  // namespace

int32_t dlg_find_state_create(run_context *rc, ui_window *window, find_state **state)
{
    if (!*state) {
        auto *st = static_cast<find_state *>(rmem_alloc(rc, sizeof(find_state)));
        if (!st) return 0;
        *st = find_state{rc, nullptr, rmem_strdup(rc, ""), nullptr, 1, 0, 0};
        find_request r{};
        find_install_item_callbacks(&r, st);
        st->search = find_search_create(rc, &r);
        if (!st->search || !st->replacement) {
            dlg_find_state_free(rc, &st);
            return 0;
        }
        *state = st;
    }
    find_state *st = *state;
    ui_view *item = uifso(toolkit(rc), window);
    const int kind = item ? item_text_kind(rc, item) : ITEM_OTHER;
    item_text t;
    if (kind == ITEM_OTHER || !item_read_text(rc, item, kind, &t)) return 1;
    st->item = item;
    st->text_edit = kind == ITEM_TEXT_EDIT;
    st->flags &= ~uint32_t(0x10 | 0x20 | 0x40);
    find_request bind{};
    bind.mask = FIND_REQ_TEXT | FIND_REQ_LENGTH | FIND_REQ_POSITION | FIND_REQ_FILTER;
    bind.text = t.text.c_str();
    bind.length = int32_t(t.text.size());
    bind.position = t.last > t.first ? t.last : t.caret;
    find_search_set(rc, st->search, &bind);
    return 1;
}

void dlg_find_state_free(run_context *rc, find_state **state)
{
    if (!state || !*state) return;
    find_search_destroy(rc, (*state)->search);
    fe_free_string(rc, &(*state)->replacement);
    rmem_free(rc, *state);
    *state = nullptr;
}

int32_t dlg_find_next(run_context *rc, ui_window *window, find_state *st, int32_t command)
{
    ui_view *item = window ? uifso(toolkit(rc), window) : st->item;
    const int kind = item ? item_text_kind(rc, item) : ITEM_OTHER;
    item_text t;
    if (kind == ITEM_OTHER || !item_read_text(rc, item, kind, &t)) {
        err_report_message(rc, K25_ITEM_THAT_HAS_FOCUS_HOLDS_NO, nullptr);
        return 0;
    }
    if (command != FIND_SELECT && t.text.empty()) {
        err_report_message(rc, K25_THERE_IS_NO_TEXT_TO_REPLACE, nullptr);
        return 0;
    }
    const int32_t caret = t.last > t.first ? t.last : t.caret;
    find_request now{};
    now.mask = FIND_REQ_TEXT | FIND_REQ_NEXT;
    find_search_get(rc, st->search, &now);
    const bool other_text = item != st->item || std::string(now.text ? now.text : "", size_t(now.length)) != t.text;
    if (other_text || now.next_start != caret) {
        st->item = item;
        st->text_edit = kind == ITEM_TEXT_EDIT;
        st->flags &= ~uint32_t(0x10 | 0x20 | 0x40);
        find_request bind{};
        bind.mask = FIND_REQ_POSITION | FIND_REQ_FILTER;
        if (other_text) {
            bind.mask |= FIND_REQ_TEXT | FIND_REQ_LENGTH;
            bind.text = t.text.c_str();
            bind.length = int32_t(t.text.size());
        }
        bind.position = caret;
        find_search_set(rc, st->search, &bind);
    }
    find_request flags{};
    flags.mask = FIND_REQ_FLAGS;
    flags.flags = uint16_t(command);
    find_search_set(rc, st->search, &flags);
    for (;;) {
        const int32_t state = find_search_run(rc, st->search);
        if (rc->pending_flags & ERR_PENDING_SET) {
            if (!(rc->pending_flags & ERR_PENDING_SHOWN)) err_report_pending(rc);
            return 0;
        }
        if (state == FIND_MATCHED) {
            if (command == FIND_SELECT) {
                st->flags |= 0x60;
                return 1;
            }
            st->flags &= ~uint32_t(0x40);
            if (command == FIND_REPLACE_EACH || command == FIND_REPLACE_SELECT) st->flags |= 0x20;
            if (command == FIND_REPLACE_EACH) continue;
            return 1;
        }
        st->flags &= ~uint32_t(0x40);
        int32_t finished = 0;
        if (!find_wrap_question(st, &finished)) return finished;
    }
}
