// The search dialog: Find, Replace and Replace All over the UI context's current text field
// (normally the source pane of a program-unit editor), the search text plain or a regular
// expression, with or without case distinction, in the current unit (offering to go on from
// the start at the end of the text) or through all units of the unit's namespace (switching
// the editor to each in turn after asking). Positions are characters; hits never overlap.
//
// Entry points: deusrload, deusrfind, deusrinstantiate, deusropen, deusrsyscontext, deusrset,
// deusrget, deusrshow, deusrcancel, deusrdestroy, deusrexecute, deusrdgetpu.
#include <algorithm>
#include <cstring>
#include <iterator>
#include <new>
#include <string>
#include <vector>

#include "ca_regex.h"
#include "deue.h"
#include "editors_internal.h"
#include "rem_ui.h"

namespace {

// These bits live in common.flags beside each other. RESTART makes the next deusrexecute begin at
// the start of the text, and in the all-units scope at the first unit of a newly built list.
enum : uint8_t { SHOWN = 0x01, MODAL = 0x02, RESTART = 0x04 };
// Indexes into common.subviews, equal to the numbers in the resource's view names deusrv0 to
// deusrv10. The labels 0 and 2 need no constant because nothing here touches them.
enum { V_SEARCH = 1, V_REPLACE = 3, V_REGEX = 4, V_CASE = 5, V_FIND = 6, V_REPLACE_ONE = 7, V_REPLACE_ALL = 8,
       V_CANCEL = 9, V_HELP = 10 };
// What a pass comes to. REPLACED is kept apart from HANDLED because it makes deusrexecute run once
// more as a Find, to move on to the next hit.
enum { NO_HIT = 1, FAILED = 2, REPLACED = 3, HANDLED = 0 };

// common has to stay the first member: extract and deusrdgetpu turn a descriptor pointer into a
// search_dialog pointer by a cast. The object is built by placement new in a deu::alloc block, so
// its destructor must be run by hand before the block is released.
struct search_dialog {
    deuwn_descriptor common;
    ui_window *window;
    std::string search, replacement, text;
    std::vector<uint32_t> codes;  // the pane text's characters
    bool decoded, decoded_utf8;   // the codes are the text's, decoded with or without UTF-8
    // Counted in characters, like each position exchanged with the view; hits reported by the
    // engines are relative to it.
    int32_t start;                // where the current pass began
    int32_t delta;                // the length change of the pass's replacements
    ui_view *pane;
    ca_char_table *table;
    bool regex, match_case;
    int32_t all_units;
    int32_t outcome;
    // 1 is Find, 2 is Replace and 3 is Replace All, the same values the buttons pass to
    // deusrexecute.
    int32_t operation;
    // When set, this replaces deusrdgetpu as the source of units for the all-units scope;
    // next_unit makes the choice.
    deusr_next_fn next;
    uintptr_t next_data;
    // The positions are those of the text before any replacement, in ascending order;
    // replace_pending depends on both.
    std::vector<std::pair<int32_t, int32_t>> pending;  // Replace All's hits, first and length
    // Built by deusrdgetpu on the first request for a unit, cleared and refilled at each restart,
    // and destroyed with the dialog.
    ca_list *units;
    dep_progunit *current;
};

int deusreventproc(ut_context *t, ui_event *event, void *data);

// Gives the descriptor behind a window, and its context. The module is compared before the cast,
// since the descriptor of another editor's window has a different layout after its common part.
uint32_t extract(ut_context *t, ui_window *window, search_dialog **d, ca_context **c)
{
    deuwn_descriptor *w = nullptr;
    if (uint32_t status = deuwnextract(t, &window, &w, c))
        return status;
    if (w->module != DEUSR_MODULE)
        return DEUCX_ERR_NO_SESSION;
    *d = reinterpret_cast<search_dialog *>(w);
    return 0;
}

// The cast to unsigned makes a negative index larger than the count, so one comparison covers both
// ends. Callers have to expect null.
ui_view *sub(search_dialog *d, int i) { return uint32_t(i) < d->common.subview_count ? d->common.subviews[i] : nullptr; }

uint32_t failed_toolkit(ca_context *c, int status) { return deucxepush(c, DEUCX_ERR_TOOLKIT, status); }

// A missing view, a failed query or a null text gives an empty string. A negative length means
// that the text ends at its zero. The characters are copied into s before the record goes to
// uifif.
std::string field_text(ut_context *t, ui_view *v)
{
    std::string s;
    ui_field_attrs a{};
    a.mask = 0x20;
    if (v && uifig(t, v, &a) == 0 && a.value.text)
        s.assign(a.value.text, a.value.length < 0 ? std::strlen(a.value.text) : size_t(a.value.length));
    if (v)
        uifif(t, &a);
    return s;
}

// A missing box or a failed query counts as not checked.
bool checked(ut_context *t, ui_view *v)
{
    ui_checkbox_attrs a{};
    a.mask = 0x2;
    return v && uicbg(t, v, &a) == 0 && a.value == 1;
}

// The characters of a text (UTF-8 decoded when the toolkit's texts are UTF-8), with room for
// the zero a regular expression run puts after them, so that it never moves the codes.
void decode(bool utf8, const std::string &s, std::vector<uint32_t> *out)
{
    // A text has at most as many characters as bytes, so the output is sized by bytes, filled
    // through a pointer and cut to the real count: a two-byte character after one ASCII letter
    // makes 3 slots, of which 2 remain. This relies on utf8_step moving on by at least one byte.
    out->reserve(s.size() + 1);
    out->resize(s.size());
    uint32_t *to = out->data();
    size_t n = 0;
    const auto *p = reinterpret_cast<const unsigned char *>(s.data());
    const unsigned char *const end = p + s.size();
    while (p < end) {
        if (*p < 0x80 || !utf8) {
            to[n++] = *p++;
            continue;
        }
        p += deue::utf8_step(p, size_t(end - p), &to[n++]);
    }
    out->resize(n);
}

// Folds the ASCII letters alone, 'A' (65) to 'a' (97); other letters match without regard to case
// only when their codes are equal.
uint32_t fold(uint32_t code) { return code < 128 && code >= 'A' && code <= 'Z' ? code + 32 : code; }

// Horspool's search over characters with its shift table keyed by a character's low byte:
// characters that share a low byte share the smallest of their shifts, which keeps every shift
// safe, and a table of 256 words is read far faster than a hash of whole characters.
class code_searcher {
public:
    // The pattern is held by reference, so it must outlive the searcher, and it must not be empty,
    // as find reads its last character.
    explicit code_searcher(const std::vector<uint32_t> &pattern) : pattern_(pattern)
    {
        const size_t m = pattern.size();
        // A byte that is not among the first m - 1 characters allows a jump over the whole
        // pattern. Later positions overwrite earlier ones with smaller shifts: for "abcab", a ends
        // at 1, c at 2, b at 3 and the rest at 5. The last character is left out, or its shift
        // would be 0 and find would stand still.
        std::fill(std::begin(shift_), std::end(shift_), m);
        for (size_t i = 0; i + 1 < m; ++i)
            shift_[pattern[i] & 0xFF] = m - 1 - i;
    }
    // The first hit at or after `from`, or the text's size.
    size_t find(const std::vector<uint32_t> &text, size_t from) const
    {
        const size_t m = pattern_.size();
        const uint32_t last = pattern_[m - 1];
        // Looks at the character under the pattern's end first and compares the rest only when
        // that one agrees. A text shorter than the pattern fails the loop condition at once and
        // gives the text's size, which callers read as no hit.
        for (size_t at = from; at + m <= text.size();) {
            const uint32_t code = text[at + m - 1];
            if (code == last && std::equal(pattern_.begin(), pattern_.end() - 1, text.begin() + ptrdiff_t(at)))
                return at;
            at += shift_[code & 0xFF];
        }
        return text.size();
    }

private:
    const std::vector<uint32_t> &pattern_;
    size_t shift_[256];
};

bool is_text_view(ut_context *t, ui_view *v) { return v && uivwgc(t, v) == uitevc(t); }
bool is_field(ut_context *t, ui_view *v) { return v && uivwgc(t, v) == uifivc(t); }

// Text views and fields are asked through different calls with different records. A null view,
// another class or a failed query counts as not editable.
bool editable(ut_context *t, ui_view *v)
{
    if (is_text_view(t, v)) {
        ui_tedit_attrs a{};
        a.mask = 0x08;
        return uiteg(t, v, &a) == 0 && a.editable;
    }
    ui_field_attrs a{};
    a.mask = 0x08;
    return is_field(t, v) && uifig(t, v, &a) == 0 && a.editable;
}

// Returns 0 when the alert cannot be loaded. The callers go on at answer 1 alone, so a failing
// alert stops a search instead of continuing it. The alert is loaded and removed at each use.
int run_alert(deu_context *ui, const char *name)
{
    ui_alert *alert = deucxaload(ui, name);
    if (!alert)
        return 0;
    int32_t answer = 0;
    if (int status = uialru(ui->toolkit, alert, &answer))
        failed_toolkit(ui->context, status);
    deucxaremove(ui, alert);
    return answer;
}

// One hit, first and length in characters from the pass's start.
bool handle_hit(ut_context *t, search_dialog *d, int32_t first, int32_t length)
{
    ca_context *c = d->common.ui->context;
    const bool text_view = is_text_view(t, d->pane);
    // The engines count from the pass's start, the view from the beginning of its text: with a
    // start of 10, a hit at 4 of length 3 is the range 14 to 17, the end exclusive.
    const int32_t start = d->start + d->delta + first, end = start + length;
    auto select = [&](int32_t from, int32_t to) {
        int status = 0;
        if (text_view) {
            ui_tedit_attrs a{};
            a.mask = 0x40;
            a.fselect = from;
            a.lselect = to;
            status = uites(t, d->pane, &a);
        } else {
            ui_field_attrs a{};
            a.mask = 0x40;
            a.fselect = from;
            a.lselect = to;
            status = uifis(t, d->pane, &a);
        }
        return status;
    };
    // The text goes in first, and uiteno or uifino follows only if that succeeded; the first
    // nonzero status is the result.
    auto replace = [&]() {
        ui_string s{d->replacement.data(), -1, 0};
        int status = text_view ? uitere(t, d->pane, start, end, &s) : uifire(t, d->pane, start, end, &s);
        if (!status)
            status = text_view ? uiteno(t, d->pane) : uifino(t, d->pane);
        return status;
    };
    // The view's positions are characters, so the replacement's length is taken from its decoded
    // form and not from its byte count.
    std::vector<uint32_t> with;
    decode(deue::multibyte(t), d->replacement, &with);
    const int32_t replaced_length = int32_t(with.size());
    int status = 0;
    if (d->operation == 1) {
        status = select(start, end);
        d->outcome = HANDLED;
    } else if (d->operation == 2) {
        // Replace changes a hit only if it is exactly what is selected; otherwise it selects the
        // hit, and a second Replace changes it. With "foo foo", the first word selected and "ab"
        // as replacement, the text becomes "ab foo" with 0 to 2 selected, and the Find that
        // follows starts at 2, so the inserted text is not searched again.
        int32_t from = -1, to = -1;
        if (text_view) {
            ui_tedit_attrs a{};
            a.mask = 0x40;
            uiteg(t, d->pane, &a);
            from = a.fselect;
            to = a.lselect;
        } else {
            ui_field_attrs a{};
            a.mask = 0x40;
            uifig(t, d->pane, &a);
            from = a.fselect;
            to = a.lselect;
        }
        if (editable(t, d->pane) && from == start && to == end) {
            status = replace();
            if (!status)
                status = select(start, start + replaced_length);
            d->outcome = REPLACED;
        } else {
            status = select(start, end);
            d->outcome = HANDLED;
        }
    } else {
        // Replace All gathers its hits and changes the view once at the end of the pass.
        if (editable(t, d->pane)) {
            d->pending.emplace_back(d->start + first, length);
            d->delta += replaced_length - length;
        }
        // Set for a read-only pane too: its hits are not gathered, but they still count as found.
        d->outcome = HANDLED;
    }
    // A toolkit failure ends the pass: false makes the plain loops return and the regular
    // expression callback stop the engine.
    if (status) {
        failed_toolkit(c, status);
        d->outcome = FAILED;
        return false;
    }
    if (text_view && d->operation != 3)
        uiwnra(t, uivwgw(t, d->pane));
    return true;
}

// Carries the toolkit context and the dialog through the single integer argument the engine hands
// to its callback.
struct regex_run {
    ut_context *t;
    search_dialog *d;
    bool stop;
};

// The engine's callback. It asks for the match to be extended when one is entered and acts when it
// has ended. The last position is inclusive, so first 4 and last 6 make a length of 3. Replace All
// lets the run go on after a hit; Find, Replace and any failure stop it.
uint32_t regex_hit(ca_context *, uint32_t code, uintptr_t argument, uint32_t first, uint32_t last)
{
    auto *r = reinterpret_cast<regex_run *>(argument);
    if (code == CARF_ENTERED)
        return CARF_EXTEND;
    if (code != CARF_ENDED)
        return CARF_ACCEPT;
    const bool ok = handle_hit(r->t, r->d, int32_t(first), int32_t(last - first + 1));
    if (ok && r->d->operation == 3)
        return CARF_ACCEPT;
    r->stop = true;
    return CARF_STOP;
}

// The gathered hits of a Replace All put in the view as one change from the first hit to the
// end of the last: 0 or the toolkit's status.
int replace_pending(ut_context *t, search_dialog *d)
{
    if (d->pending.empty())
        return 0;
    const bool utf8 = deue::multibyte(t);
    // Byte offsets of the hits' edges, found in one walk over the text.
    std::vector<size_t> edges;
    edges.reserve(d->pending.size() * 2);
    size_t byte = 0;
    int32_t chars = 0;
    // One walk is enough because the hits ascend and do not overlap. The offsets are needed
    // because d->text is indexed by bytes while the hits are in characters.
    for (const auto &hit : d->pending)
        for (int32_t edge : {hit.first, hit.first + hit.second}) {
            while (chars < edge && byte < d->text.size()) {
                byte = deue::next_char(utf8, d->text, byte);
                ++chars;
            }
            edges.push_back(byte);
        }
    // Builds the replacements with the unchanged text between them. For "a foo b foo" with "x" for
    // "foo", the hits (2,3) and (8,3) give the edges 2, 5, 8, 11 and the string "x b x", which
    // then takes the place of characters 2 to 11.
    std::string changed;
    changed.reserve(edges.back() - edges.front() + d->pending.size() * d->replacement.size());
    for (size_t i = 0; i < d->pending.size(); ++i) {
        if (i > 0)
            changed.append(d->text, edges[2 * i - 1], edges[2 * i] - edges[2 * i - 1]);
        changed += d->replacement;
    }
    // Read before the list is cleared. These are character positions in the view's text, which has
    // not been changed yet.
    const int32_t from = d->pending.front().first, to = d->pending.back().first + d->pending.back().second;
    d->pending.clear();
    ui_string s{changed.data(), int32_t(changed.size()), 0};
    const bool text_view = is_text_view(t, d->pane);
    int status = text_view ? uitere(t, d->pane, from, to, &s) : uifire(t, d->pane, from, to, &s);
    if (!status)
        status = text_view ? uiteno(t, d->pane) : uifino(t, d->pane);
    return status;
}

int32_t search_pass(ut_context *t, search_dialog *d);

// Runs the engine over the pane text from the pass's start: the outcome; Replace All's
// replacements are in the view when it returns.
int32_t run_engine(ut_context *t, search_dialog *d)
{
    d->pending.clear();
    // The gathered hits are put in the view whatever the outcome is, so hits found before an
    // engine failure are still replaced.
    const int32_t outcome = search_pass(t, d);
    if (int status = replace_pending(t, d)) {
        failed_toolkit(d->common.ui->context, status);
        d->outcome = FAILED;
        return FAILED;
    }
    return outcome;
}

int32_t search_pass(ut_context *t, search_dialog *d)
{
    ca_context *c = d->common.ui->context;
    d->outcome = NO_HIT;
    // The start can come from an earlier pass, so it is held within the present text; a start
    // beyond the end searches an empty rest.
    const size_t from = size_t(std::min<int32_t>(d->start, int32_t(d->codes.size())));
    std::vector<uint32_t> pattern;
    decode(deue::multibyte(t), d->search, &pattern);
    if (d->regex) {
        carx_record r{};
        // Bit 20 of the mask goes with word 20 of the record. The matching function is set again
        // for each run, since the check box may have changed and the table is kept for the
        // dialog's life.
        r.mask = 1u << 20;
        r.word[20] = reinterpret_cast<uintptr_t>(d->match_case ? carxscmatch : carxicmatch);
        carxset(c, d->table, &r);
        // Remembers how many errors there were, to tell whether carfcreate pushed one of its own.
        // If it did not, DEUSR_ERR_REGEX is pushed, so that the caller has a code to return.
        const int32_t depth = caxernerrors(c);
        // Character arrays go to the engine ended by a zero, as texts are.
        const uint32_t length = uint32_t(pattern.size());
        pattern.push_back(0);
        ca_automaton *a = carfcreate(c, d->table, pattern.data(), length, 3);
        if (!a) {
            if (caxernerrors(c) <= depth)
                caxerpush(c, DEUSR_ERR_REGEX, 0, nullptr);
            return FAILED;
        }
        regex_run run{t, d, false};
        // The zero is on the array just for the run and is popped afterwards, as d->codes may
        // serve the next pass too. The length given to the run counts this zero, while the
        // pattern's length leaves its own out.
        d->codes.push_back(0);
        const uint32_t state = carfrun(c, d->table, a, d->codes.data() + from, uint32_t(d->codes.size() - from), 3,
                                       regex_hit, reinterpret_cast<uintptr_t>(&run));
        carfdestroy(c, d->table, a);
        d->codes.pop_back();
        if (state == 3)
            d->outcome = FAILED;
        return d->outcome;
    }
    const size_t m = pattern.size();
    // The shift table compares exact codes, so it serves the case-sensitive search; without case
    // distinction the folding loop below tries each position. The test of m keeps an empty pattern
    // away from the searcher.
    if (m && d->match_case) {
        const code_searcher searcher(pattern);
        for (size_t i = from;;) {
            i = searcher.find(d->codes, i);
            if (i == d->codes.size())
                return d->outcome;
            if (!handle_hit(t, d, int32_t(i - from), int32_t(m)) || d->operation != 3)
                return d->outcome;
            // Stepping over the whole hit keeps hits apart: "aa" in "aaaa" is found at 0 and 2,
            // not at 1.
            i += m;
        }
    }
    for (size_t i = from; m && i + m <= d->codes.size();) {
        size_t k = 0;
        while (k < m && (d->match_case ? d->codes[i + k] == pattern[k] : fold(d->codes[i + k]) == fold(pattern[k])))
            ++k;
        if (k < m) {
            ++i;
            continue;
        }
        if (!handle_hit(t, d, int32_t(i - from), int32_t(m)) || d->operation != 3)
            return d->outcome;
        i += m;
    }
    return d->outcome;
}

// The pass's pane and start; false with the error pushed.
bool begin_pass(ut_context *t, search_dialog *d, int32_t operation, bool from_start)
{
    // The searched view is whatever the UI context holds as current field at this moment, so it
    // can differ from pass to pass. Its text is read anew each time, as it may have been edited in
    // between.
    deu_context *ui = d->common.ui;
    ca_context *c = ui->context;
    auto *pane = static_cast<ui_view *>(ui->current_field);
    if (!pane) {
        caxerpush(c, DEUSR_ERR_NO_FIELD, 0, nullptr);
        return false;
    }
    int32_t from = 0, to = 0;
    std::string fresh;
    if (is_text_view(t, pane)) {
        if (!deue::view_text(c, t, pane, &fresh))
            return false;
        ui_tedit_attrs a{};
        a.mask = 0x40;
        uiteg(t, pane, &a);
        from = a.fselect;
        to = a.lselect;
    } else if (is_field(t, pane)) {
        fresh = field_text(t, pane);
        ui_field_attrs a{};
        a.mask = 0x40;
        uifig(t, pane, &a);
        from = a.fselect;
        to = a.lselect;
    } else {
        caxerpush(c, DEUSR_ERR_KIND, 0, nullptr);
        return false;
    }
    // A Find after a Find meets the same text: its characters are known already.
    const bool utf8 = deue::multibyte(t);
    const bool known = d->decoded && pane == d->pane && utf8 == d->decoded_utf8 && fresh == d->text;
    d->text.swap(fresh);
    if (!known) {
        decode(utf8, d->text, &d->codes);
        d->decoded = true;
        d->decoded_utf8 = utf8;
    }
    d->pane = pane;
    d->operation = operation;
    // With characters 4 to 7 selected, Find starts at 7, past the hit it selected last, while
    // Replace and Replace All start at 4 to take in the selected hit. With an empty selection
    // these two keep the start of the pass before.
    if (from_start)
        d->start = 0;
    else if (operation == 1)
        d->start = to;
    else if (from < to)
        d->start = from;
    d->delta = 0;
    return true;
}

// Walks the windows listed as "deupw" and returns the one whose source pane is the given view.
// Null is an ordinary result, upon which deusrexecute goes through open_unit.
ui_window *editor_of_pane(deu_context *ui, ui_view *pane)
{
    for (int32_t pos = -1;;) {
        ui_window *w = deucxwtraverse(ui, "deupw", pos < 0 ? 0 : 1, &pos);
        if (!w)
            return nullptr;
        deupw_request r{};
        r.mask = 0x1;
        if (deupwget(ui->toolkit, w, &r) == 0 && r.source_pane == pane)
            return w;
    }
}

// Null asks for the first unit, and a null result means there are no more. The pointer goes in and
// out through u, so the given unit itself comes back if a client's function leaves it alone.
dep_progunit *next_unit(search_dialog *d, dep_progunit *unit)
{
    dep_progunit *u = unit;
    if (d->next)
        d->next(d->common.ui, &u, d->next_data);
    else
        deusrdgetpu(d->common.ui, &u, reinterpret_cast<deusr_descriptor *>(d));
    return u;
}

// Opens the shared editor on the unit and makes its source pane the searched field, its caret
// at the start.
bool open_unit(ut_context *t, search_dialog *d, dep_progunit *u)
{
    deu_context *ui = d->common.ui;
    deupw_request r{};
    r.mask = 0x80 | 0x100000;
    r.set_unit = u;
    // The editor is asked for with the same modality as the dialog.
    r.modal = (d->common.flags & MODAL) ? 1 : 0;
    ui_window *w = deupw1open(ui, &r);
    if (!w)
        return false;
    deupw_request g{};
    g.mask = 0x1;
    deupwget(t, w, &g);
    deupf_request p{};
    p.mask = 0x40;
    deupfset(t, g.source_pane, &p);
    // begin_pass takes its view from the current field, so without this step the search would go
    // on in the previous pane.
    deucx_request f{};
    f.mask = 0x40000;
    f.current_field = g.source_pane;
    deucxset(ui, &f);
    return true;
}

// In the all-units scope Find and Replace All are enabled whatever the current field is, because
// the units are opened as the search reaches them. Replace acts on the current field and needs it
// to be editable.
void refresh_buttons(ut_context *t, search_dialog *d)
{
    ca_context *c = d->common.ui->context;
    auto *pane = static_cast<ui_view *>(d->common.ui->current_field);
    const bool searchable = is_text_view(t, pane) || is_field(t, pane);
    const bool can_edit = searchable && editable(t, pane);
    auto enable = [&](int i, bool on) {
        if (ui_view *v = sub(d, i)) {
            ui_view_attrs a{};
            a.mask = UIVA_ENABLED;
            a.enabled = on ? 1 : 0;
            if (int status = uivws(t, v, &a))
                failed_toolkit(c, status);
        }
    };
    enable(V_FIND, d->all_units || searchable);
    enable(V_REPLACE_ONE, can_edit);
    enable(V_REPLACE_ALL, d->all_units || can_edit);
    // Cancel becomes the default button when Find is disabled, so that the default is a button
    // that can be pressed.
    const int def = d->all_units || searchable ? V_FIND : V_CANCEL;
    if (ui_view *v = sub(d, def)) {
        ui_pushb_attrs a{};
        a.mask = 0x2;
        a.isdefault = 1;
        uipbs(t, v, &a);
    }
}

uint32_t set_title(ut_context *, search_dialog *d)
{
    char text[80] = {};
    deu::plain_text(d->common.ui, d->all_units ? DEUSR_ERR_NO_FIELD : DEUSR_ERR_NOMEM, text, sizeof text);
    return deucxwsettitle(d->common.ui, d->window, nullptr, text, "");
}

// Accepts the first window offered, for searches by resource name alone.
uint32_t match_any(ca_context *, ui_window *, uintptr_t) { return 1; }

}  // namespace

// Carries out one button press: operation 1 finds, 2 replaces, 3 replaces all. It reads the
// dialog's fields, settles where to start and runs passes until a hit, the end of the search, a
// refusal or a failure. An ordinary end without a hit returns 0, as the user has been told by an
// alert.
uint32_t deusrexecute(ut_context *t, ui_window *window, int32_t operation)
{
    search_dialog *d = nullptr;
    ca_context *c = nullptr;
    if (uint32_t status = extract(t, window, &d, &c))
        return status;
    deu_context *ui = d->common.ui;
    d->search = field_text(t, sub(d, V_SEARCH));
    if (d->search.empty()) {
        caxerpush(c, DEUSR_ERR_EMPTY, 0, nullptr);
        return DEUSR_ERR_EMPTY;
    }
    d->replacement = field_text(t, sub(d, V_REPLACE));
    d->regex = checked(t, sub(d, V_REGEX));
    d->match_case = checked(t, sub(d, V_CASE));
    // Between two runs the user may have gone to another field or opened another unit. The stored
    // place in the unit list then no longer fits, and the search starts over. Errors pushed by
    // this check are cleared, since they only mean that the place is lost.
    if (d->all_units && !(d->common.flags & RESTART)) {
        auto *field = static_cast<ui_view *>(ui->current_field);
        deupf_request p{};
        p.mask = 0x2;
        if (field != d->pane || deupfget(t, field, &p) != 0 || deppuzero(c, p.unit) != d->current) {
            caxerclear(c);
            d->common.flags |= RESTART;
        }
    }
    bool from_start = false;
    if (d->common.flags & RESTART) {
        if (d->all_units) {
            d->current = next_unit(d, nullptr);
            // With no unit to search the run ends quietly, and RESTART stays set.
            if (!d->current)
                return 0;
            if (!open_unit(t, d, d->current))
                return caxercode(c);
        }
        // Cleared only once the first unit is open, so that a failure above lets the next run
        // start over as well.
        d->common.flags &= uint8_t(~RESTART);
        from_start = true;
    }
    // One round for each unit in the all-units scope; the current-unit scope returns within the
    // first round.
    for (;;) {
        if (!begin_pass(t, d, operation, from_start))
            return caxercode(c);
        from_start = false;
        int32_t outcome = run_engine(t, d);
        if (!d->all_units) {
            // Runs at most twice. If nothing is found from position 50, say, the user is asked and
            // the whole text is searched from 0; if that fails too, or the first pass began at 0,
            // the end alert is shown.
            while (outcome == NO_HIT) {
                if (d->start == 0) {
                    run_alert(ui, "deusr_endsearch");
                    return caxernerrors(c) ? caxercode(c) : 0;
                }
                if (run_alert(ui, "deusr_continue") != 1)
                    return caxernerrors(c) ? caxercode(c) : 0;
                d->start = d->delta = 0;
                outcome = run_engine(t, d);
            }
            // The follow-up Find selects the next hit. It goes one level deep, because operation 1
            // never yields REPLACED.
            if (outcome == REPLACED)
                return deusrexecute(t, window, 1);
            return outcome == FAILED && caxernerrors(c) ? caxercode(c) : 0;
        }
        if (outcome == FAILED)
            return caxernerrors(c) ? caxercode(c) : 0;
        // Find and Replace end at their hit. Replace All goes on to the next unit whether or not
        // this one had hits.
        if (outcome != NO_HIT && operation != 3)
            return outcome == REPLACED ? deusrexecute(t, window, 1) : 0;
        dep_progunit *next = next_unit(d, d->current);
        if (!next) {
            run_alert(ui, "deusr_endsearch");
            // Reaching the end or declining the next unit forgets the place, so the next run
            // builds the unit list again.
            d->common.flags |= RESTART;
            return caxernerrors(c) ? caxercode(c) : 0;
        }
        if (run_alert(ui, "deusr_searchnext") != 1) {
            d->common.flags |= RESTART;
            return caxernerrors(c) ? caxercode(c) : 0;
        }
        // Set before the editor is switched. If the switch is then given up, the pane's unit
        // differs from this one, and the check at the beginning of the next run starts the search
        // over.
        d->current = next;
        // The editor that holds the searched pane is used again for the next unit. A nonzero
        // result from deupwtosave or deupwcancel ends the run before the editor is given another
        // unit.
        if (ui_window *editor = editor_of_pane(ui, d->pane)) {
            if (deupwtosave(t, editor) != 0)
                return caxernerrors(c) ? caxercode(c) : 0;
            if (deupwcancel(t, editor) != 0)
                return caxercode(c);
            deupw_request r{};
            r.mask = 0x80;
            r.set_unit = deppulast(c, next);
            if (deupwset(t, editor, &r) != 0)
                return caxercode(c);
            ui_tedit_attrs a{};
            a.mask = 0x04;
            a.cursorpos = 0;
            uites(t, d->pane, &a);
        } else if (!open_unit(t, d, next)) {
            return caxercode(c);
        }
        // The pane still has the same address but holds another unit's text, so neither the old
        // start nor the selection may be used.
        from_start = true;
    }
}

// The default source of units. A null unit builds the list and gives its first entry; any other
// gives the entry after it, or null when it is the last or not in the list. With three units, the
// one at index 1 gives index 2, and index 2 gives null.
uint32_t deusrdgetpu(deu_context *ui, dep_progunit **unit, deusr_descriptor *descriptor)
{
    auto *d = reinterpret_cast<search_dialog *>(descriptor);
    ca_context *c = ui->context;
    if (*unit) {
        const int32_t at = calpfind(c, d->units, reinterpret_cast<uintptr_t>(*unit));
        *unit = at >= 0 && at + 1 < calpnitems(c, d->units)
                    ? reinterpret_cast<dep_progunit *>(calpitem(c, d->units, at + 1))
                    : nullptr;
        return 0;
    }
    ut_context *t = ui->toolkit;
    dep_progunit *start = nullptr;
    // The starting unit is that of a shown editor, the plain one tried before the modal one;
    // without either, the session's current unit is taken. If there is none, *unit stays null,
    // which ends the search.
    for (const char *name : {"deupw", "deupw_modal"}) {
        ui_window *w = deucxwfind(ui, name, match_any, 0);
        deupw_request r{};
        r.mask = 0x40000 | 0x100;
        if (w && deupwget(t, w, &r) == 0 && r.shown && r.unit) {
            start = deppuzero(c, r.unit);
            break;
        }
    }
    if (!start) {
        depcx_request s{};
        s.mask0 = DEPCX_MASK1_PRESENT;
        s.mask1 = 1u << 7;
        if (depcxget(ui->session, &s) == 0)
            start = s.current_unit;
    }
    if (!start)
        return 0;
    // The list is reused at each restart and must be emptied first, or the units of the former
    // search would be met again.
    if (d->units)
        calpclear(c, d->units);
    else if (!(d->units = calpcreate(c, 0, nullptr)))
        return caxercode(c);
    deppu_request r{};
    r.mask1 = 0x80000000u;
    r.mask2 = 0x800000;
    depns_request n{};
    n.mask = 0x20;
    if (deppuget(c, start, &r) != 0 || !r.target_namespace || depnsget(c, r.target_namespace, &n) != 0 || !n.units)
        return caxercode(c);
    const int32_t count = calpnitems(c, n.units), at = calpfind(c, n.units, reinterpret_cast<uintptr_t>(start));
    if (at < 0)
        return 0;
    // Namespace order from the starting unit to the end, then from the first up to it.
    for (int32_t k = 0; k < count; ++k) {
        // With four units and the start at index 2, the order is 2, 3, 0, 1.
        auto *u = reinterpret_cast<dep_progunit *>(calpitem(c, n.units, (at + k) % count));
        deppu_request f{};
        f.mask1 = 0x82000000u;
        f.mask2 = 0x200 | 0x400;
        // Units that cannot be queried or have one of these three marks are passed over. That can
        // include the starting unit, so the first unit returned need not be the one in the editor.
        if (deppuget(c, u, &f) != 0 || f.builtin || f.host_flag || f.original)
            continue;
        calpinsert(c, d->units, calpnitems(c, d->units), reinterpret_cast<uintptr_t>(u));
    }
    *unit = calpnitems(c, d->units) ? reinterpret_cast<dep_progunit *>(calpitem(c, d->units, 0)) : nullptr;
    return 0;
}

ui_window *deusrload(deu_context *ui, deusr_request *r)
{
    ca_context *c = ui->context;
    ut_context *t = ui->toolkit;
    // The modal field counts only if its mask bit is set; a null request means the non-modal
    // dialog.
    const bool modal = r && (r->mask & 0x10) && r->modal;
    const char *name = modal ? "deusr_modal" : "deusr";
    ui_window *window = deucxwload(ui, name);
    if (!window)
        return nullptr;
    void *block = deu::alloc(c, sizeof(search_dialog));
    if (!block) {
        caxerpush(c, DEUSR_ERR_NOMEM, 0, nullptr);
        uiwnd(t, window);
        return nullptr;
    }
    auto *d = new (block) search_dialog{};
    d->common.ui = ui;
    d->common.module = DEUSR_MODULE;
    d->common.flags = uint8_t((modal ? MODAL : 0) | RESTART);
    d->window = window;
    d->table = carxcreate(c, nullptr);
    // Undoes a partly built dialog. The subview array is released while d can still be read, then
    // the destructor runs, then the block goes. The window's handler is taken off before the
    // window is destroyed, as its data pointer d is no longer valid by then.
    auto fail = [&]() -> ui_window * {
        if (d->table)
            carxdestroy(c, d->table);
        deu::release(c, d->common.subviews);
        d->~search_dialog();
        deu::release(c, block);
        remuwse(t, window, 0, nullptr, nullptr);
        remuwdp(t, window);
        uiwnd(t, window);
        return nullptr;
    };
    // Eleven views, 0 to V_HELP. They must be loaded before deusrset or an event refers to them.
    if (!d->table || deuwnloadsubviews(ui, uiwngc(t, window), &d->common, 11) != 0)
        return fail();
    // The window and its content view both report to the same procedure with d as data, so d must
    // stay at its address while they are connected.
    if (int status = remuwse(t, window, 0, deusreventproc, d)) {
        deucxepush(c, DEUCX_ERR_HANDLER, status);
        return fail();
    }
    if (int status = remuvse(t, uiwngc(t, window), 1, deusreventproc, d)) {
        deucxepush(c, DEUCX_ERR_HANDLER, status);
        return fail();
    }
    uivwmt(t, uiwngc(t, window));
    // A record without a scope leaves the dialog in the current-unit scope, titled as that
    // scope is (the resource's own title is no title of either scope).
    deusr_request scope{};
    scope.mask = 0x40;
    // The caller's settings come first, then the default scope if none was given. The window is
    // appended to the context's list last, so a failure in an earlier step has no list entry to
    // take back.
    if ((r && deusrset(t, window, r) != 0) || ((!r || !(r->mask & 0x40)) && deusrset(t, window, &scope) != 0) ||
        deucxwinit(ui, window, DEUSR_MODULE, 1) != 0 ||
        deucxwappend(ui, name, window) != 0)
        return fail();
    return window;
}

ui_window *deusrfind(deu_context *ui, int32_t modal)
{
    return deucxwfind(ui, modal ? "deusr_modal" : "deusr", match_any, 0);
}

// Gives the loaded dialog of the wanted modality, or loads it. Unlike deusrload it may write to
// the caller's request.
ui_window *deusrinstantiate(deu_context *ui, deusr_request *r)
{
    const int32_t modal = r && (r->mask & 0x10) && r->modal;
    ui_window *w = deusrfind(ui, modal);
    if (!w)
        return deusrload(ui, r);
    deusr_request scope{};
    if (!r)
        r = &scope;
    // A reused dialog still has the scope of its last use, so a request without one is completed
    // with the current-unit scope. This also sets RESTART through deusrset.
    if (!(r->mask & 0x40)) {
        r->mask |= 0x40;
        r->all_units = 0;
    }
    if (deusrset(ui->toolkit, w, r) != 0 || deucxwinit(ui, w, DEUSR_MODULE, 0) != 0)
        return nullptr;
    return w;
}

// Returns null if the dialog cannot be shown, even though it has been loaded and can be found
// again.
ui_window *deusropen(deu_context *ui, deusr_request *r)
{
    ui_window *w = deusrinstantiate(ui, r);
    return w && deusrshow(ui->toolkit, w) == 0 ? w : nullptr;
}

ca_context *deusrsyscontext(ut_context *t, ui_window *window)
{
    search_dialog *d = nullptr;
    ca_context *c = nullptr;
    return extract(t, window, &d, &c) == 0 ? c : nullptr;
}

// Applies the parts of the request whose mask bits are set. The modality and the shown state are
// not settable here; deusrget reports them.
uint32_t deusrset(ut_context *t, ui_window *window, const deusr_request *r)
{
    search_dialog *d = nullptr;
    ca_context *c = nullptr;
    if (uint32_t status = extract(t, window, &d, &c))
        return status;
    if (r->mask & 0x01) {
        d->common.chained = r->chained;
        d->common.chained_data = r->chained_data;
    }
    if (r->mask & 0x02)
        d->common.client = r->client;
    if (r->mask & 0x20) {
        d->next = r->next;
        d->next_data = r->next_data;
    }
    // A change of scope drops the place in the unit list and retitles the window, and the title's
    // status becomes the result. Setting another unit function alone does not restart a search.
    if (r->mask & 0x40) {
        d->all_units = r->all_units ? 1 : 0;
        d->common.flags |= RESTART;
        return set_title(t, d);
    }
    return 0;
}

// Fills in just the members asked for in the mask and leaves the others as the caller had them.
uint32_t deusrget(ut_context *t, ui_window *window, deusr_request *r)
{
    search_dialog *d = nullptr;
    ca_context *c = nullptr;
    if (uint32_t status = extract(t, window, &d, &c))
        return status;
    if (r->mask & 0x01) {
        r->chained = d->common.chained;
        r->chained_data = d->common.chained_data;
    }
    if (r->mask & 0x02)
        r->client = d->common.client;
    if (r->mask & 0x04)
        r->ui = d->common.ui;
    if (r->mask & 0x08)
        r->shown = (d->common.flags & SHOWN) ? 1 : 0;
    if (r->mask & 0x10)
        r->modal = (d->common.flags & MODAL) ? 1 : 0;
    if (r->mask & 0x20) {
        r->next = d->next;
        r->next_data = d->next_data;
    }
    if (r->mask & 0x40)
        r->all_units = d->all_units;
    return 0;
}

uint32_t deusrshow(ut_context *t, ui_window *window)
{
    search_dialog *d = nullptr;
    ca_context *c = nullptr;
    if (uint32_t status = extract(t, window, &d, &c))
        return status;
    // A dialog already shown is brought up again without a second entry through deucxwopen.
    if (d->common.flags & SHOWN) {
        if (int status = uiwnra(t, window))
            return failed_toolkit(c, status);
        return 0;
    }
    d->common.flags |= SHOWN;
    // Done before the window appears, so that its buttons fit the current field from the
    // beginning.
    refresh_buttons(t, d);
    if (int status = uiwnsh(t, window))
        return failed_toolkit(c, status);
    return deucxwopen(d->common.ui, window);
}

uint32_t deusrcancel(ut_context *t, ui_window *window)
{
    search_dialog *d = nullptr;
    ca_context *c = nullptr;
    if (uint32_t status = extract(t, window, &d, &c))
        return status;
    if (!(d->common.flags & SHOWN))
        return 0;
    // Cleared before the window is hidden, so that a close event arriving meanwhile finds the flag
    // down and does not cancel a second time.
    d->common.flags &= uint8_t(~SHOWN);
    if (int status = uiwnhi(t, window))
        return failed_toolkit(c, status);
    return deucxwclose(d->common.ui, window);
}

// Only takes the window out of the context's list. The descriptor itself is freed in the destroy
// branch of deusreventproc.
uint32_t deusrdestroy(ut_context *t, ui_window *window)
{
    search_dialog *d = nullptr;
    ca_context *c = nullptr;
    if (uint32_t status = extract(t, window, &d, &c))
        return status;
    return deucxwremove(d->common.ui, window);
}

namespace {

// Handles the events of the dialog's window and content view. A chained handler runs first, with
// its own data. The statuses of the calls below are dropped, because their errors remain in the
// context for deucxperrors at the end.
int deusreventproc(ut_context *t, ui_event *event, void *data)
{
    auto *d = static_cast<search_dialog *>(data);
    if (d->common.chained)
        d->common.chained(t, event, reinterpret_cast<void *>(d->common.chained_data));
    deu_context *ui = d->common.ui;
    ca_context *c = ui->context;
    auto *view = reinterpret_cast<ui_view *>(event->word[1]);
    switch (event->word[0]) {
    case UIEV_BUTTON_PRESSED:
        if (view == sub(d, V_FIND))
            deusrexecute(t, d->window, 1);
        else if (view == sub(d, V_REPLACE_ONE))
            deusrexecute(t, d->window, 2);
        else if (view == sub(d, V_REPLACE_ALL))
            deusrexecute(t, d->window, 3);
        else if (view == sub(d, V_CANCEL))
            deusrcancel(t, d->window);
        else if (view == sub(d, V_HELP))
            deucxhelp(ui, d->window);
        break;
    // The current field may have changed while another window was active, and with it what the
    // buttons can do.
    case UIEV_WIN_ACTIVATED:
        refresh_buttons(t, d);
        break;
    // Counts only from the search field: another search text starts over instead of going on from
    // the old place.
    case 4201:
        if (view == sub(d, V_SEARCH))
            d->common.flags |= RESTART;
        break;
    case 4199:
        d->common.flags |= RESTART;
        break;
    case UIEV_WIN_CLOSED:
    case DEU_EV_CLOSE:
        if (d->common.flags & SHOWN)
            deusrcancel(t, d->window);
        break;
    case UIEV_WIN_DESTROY:
    case DEU_EV_DESTROY: {
        // The window pointer is cleared before the teardown, so a further destroy event arriving
        // during it finds null and does nothing.
        if (!d->window)
            break;
        ui_window *window = d->window;
        d->window = nullptr;
        carxdestroy(c, d->table);
        if (d->units)
            calpdestroy(c, d->units);
        // Both handlers are taken off before d is released, since they hold it as their data. ui,
        // c and window are locals, so they can still be used after d is gone.
        remuwse(t, window, 0, nullptr, nullptr);
        remuvse(t, uiwngc(t, window), 1, nullptr, nullptr);
        deu::release(c, d->common.subviews);
        d->~search_dialog();
        deu::release(c, d);
        deucxperrors(ui, 1);
        return 0;
    }
    default:
        break;
    }
    deucxperrors(ui, 1);
    return 0;
}

}  // namespace
