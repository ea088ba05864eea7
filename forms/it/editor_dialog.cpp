// The editor dialog: the runtime's modal text-entry window (a text field or a text edit, an
// optional scroll bar and prompt, Search, OK and Cancel) with the find-and-replace window
// behind Search, worked by the keys of a binding group so that character mode, which has no
// buttons, can use it with keys alone.
// Entry points: itbt_editor_dialog_create, itbt_editor_dialog_show, itbt_editor_dialog_test_flag,
// itbt_editor_dialog_result, itbt_editor_dialog_close, itbt_editor_dialog_free,
// itbt_dialog_extent, itbt_dialog_outer_size, itbt_editor_dialog_search.
//
// A dialog moves through: created (mapped, not run) -> shown (runs until a close) -> closed
// (accepted or not, window destruction asked for) -> freed, either at once by
// itbt_editor_dialog_close when the window is already gone (0x80) or when the window's
// destruction arrives after close marked it (0x40).
#include "it.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>

#include "ifz.h"
#include "kolvane.h"
#include "win.h"

namespace {

// State bits of a dialog, kept in flags and readable from outside through
// itbt_editor_dialog_test_flag. ACCEPTED is settled by close_dialog, MODIFIED is set by edits and
// stays set, and CLEAR_ALLOWED comes from the request.
enum : uint8_t {
    MODIFIED = 0x01,
    ACCEPTED = 0x02,
    CLEAR_ALLOWED = 0x04,
    FREE_ON_DESTROY = 0x40,
    DESTROYED = 0x80,
};

bool character_mode(hicgc c) { return c->platform_kind == ICPL_CHARACTER || c->platform_kind == ICPL_BLOCK; }
// A context without a cell size counts as 8 by 16, so that sizes computed in cells do not collapse
// to zero.
int32_t cw(hicgc c) { return c->cell_width > 0 ? c->cell_width : 8; }
int32_t ch(hicgc c) { return c->cell_height > 0 ? c->cell_height : 16; }
int32_t C(hicgc c, int32_t n) { return n * cw(c); }
int32_t L(hicgc c, int32_t n) { return n * ch(c); }
int32_t border(hicgc c) { return character_mode(c) ? C(c, 1) : C(c, 2); }
// Windows and character mode give the buttons one line, other platforms two: with cells 16 high
// that is 16 against 32.
int32_t button_row(hicgc c) { return c->platform_kind == ICPL_WINDOWS || character_mode(c) ? L(c, 1) : L(c, 2); }
// Outside character mode the prompt is 2 higher than its line: 18 with cells 16 high.
int32_t prompt_height(hicgc c) { return L(c, 1) + (character_mode(c) ? 0 : 2); }

std::string message(hicgc c, uint32_t number)
{
    // Starts out empty, so a lookup that writes nothing yields an empty string. Message texts have
    // to fit into these 128 bytes.
    char buffer[128] = "";
    icgc_message_text(c, number, buffer, sizeof buffer, nullptr);
    return buffer;
}

// The labels of Search, Cancel and OK with the space round each: 0 when the texts cannot be
// measured.
int32_t button_row_width(hicgc c)
{
    ut_context *tk = c->application;
    if (!tk) return 0;
    int32_t width = 0;
    for (uint32_t number : {301u, 101u, 100u}) {
        const std::string text = message(c, number);
        const int32_t w = uitxma(tk, text.c_str(), int32_t(text.size()), static_cast<ui_font *>(c->fonts[0]), 0, 0);
        // One label that cannot be measured makes the whole sum useless, so the result is 0 and
        // minimum_size puts 20 cells in its place.
        if (w <= 0) return 0;
        width += w;
    }
    // Two cells on either side of three labels make 12 cells: 96 on top of the labels with cells 8
    // wide.
    return width + C(c, 2) * 6;
}

}  // namespace

// The record of one dialog, from create to free. The view pointers are good only while their
// window exists: window_event clears window and text at the destruction, and close_dialog clears
// the two search fields along with search_window.
struct itbt_editor_dialog {
    hicgc context;
    ui_window *window = nullptr, *search_window = nullptr;
    ui_view *text = nullptr, *scroll_bar = nullptr, *prompt = nullptr;
    ui_view *ok = nullptr, *search = nullptr, *cancel = nullptr;
    ui_view *find_field = nullptr, *replace_field = nullptr, *actions[4] = {};
    std::string find_text, replace_text;
    // Where the current search started; -1 while no search is under way.
    int32_t series_start = -1;
    // The text as it stood when the dialog was accepted. It is a copy, so it can still be read
    // after the window is gone.
    std::string result;
    int32_t last_action = 0;
    // multi_line tells throughout whether text is a text edit or a text field, and with it which
    // attribute structure and toolkit calls fit the view.
    int32_t key_group, modal, multi_line;
    itbt_editor_callback callback;
    ui_font *font;
    int32_t foreground, background, pattern;
    uint32_t flag_word;
    int32_t validation_message;
    uint8_t flags = 0;
    int32_t text_width = 0, text_height = 0, has_prompt = 0, has_scroll_bar = 0;
    // running is set by show and cleared by close_dialog, so after the modal loop it tells whether
    // anything has closed the dialog yet.
    bool running = false, replace_mode = false;
    bool mirrored = false;  // a right-to-left form with the runtime's right-to-left support
};

namespace {

ut_context *tk_of(const itbt_editor_dialog *d) { return d->context->application; }

// Copies the value and cursor out of a view before the toolkit's attributes are released. edit
// must match the kind of view. A missing view or a failed read gives an empty string and leaves
// *cursor as it was, so callers set a starting value first.
std::string read_text(const itbt_editor_dialog *d, ui_view *view, bool edit, int32_t *cursor = nullptr)
{
    std::string out;
    ut_context *tk = tk_of(d);
    if (!view || !tk) return out;
    if (edit) {
        ui_tedit_attrs a{};
        a.mask = UITEA_VALUE | UITEA_CURSORPOS;
        if (uiteg(tk, view, &a) != 0) return out;
        // A negative length marks a terminated text, which has to be measured.
        if (a.value.text) out.assign(a.value.text, a.value.length < 0 ? std::strlen(a.value.text) : size_t(a.value.length));
        if (cursor) *cursor = a.cursorpos;
        uitef(tk, &a);
    } else {
        ui_field_attrs a{};
        a.mask = UIFIA_VALUE | UIFIA_CURSORPOS;
        if (uifig(tk, view, &a) != 0) return out;
        if (a.value.text) out.assign(a.value.text, a.value.length < 0 ? std::strlen(a.value.text) : size_t(a.value.length));
        if (cursor) *cursor = a.cursorpos;
        uifif(tk, &a);
    }
    return out;
}

std::string dialog_text(const itbt_editor_dialog *d, int32_t *cursor = nullptr)
{
    return read_text(d, d->text, d->multi_line != 0, cursor);
}

// New contents of the text view (null keeps them), the caret and a selection (from == to: none).
void set_text(itbt_editor_dialog *d, const std::string *text, int32_t cursor, int32_t from, int32_t to)
{
    ut_context *tk = tk_of(d);
    if (!tk || !d->text) return;
    if (d->multi_line) {
        ui_tedit_attrs a{};
        a.mask = UITEA_CURSORPOS | UITEA_SELECTION;
        if (text) {
            a.mask |= UITEA_VALUE;
            a.value = ui_string{const_cast<char *>(text->c_str()), int32_t(text->size()), 0};
        }
        a.cursorpos = cursor;
        a.fselect = from, a.lselect = to;
        uites(tk, d->text, &a);
    } else {
        ui_field_attrs a{};
        a.mask = UIFIA_CURSORPOS | UIFIA_SELECTION;
        if (text) {
            a.mask |= UIFIA_VALUE;
            a.value = ui_string{const_cast<char *>(text->c_str()), int32_t(text->size()), 0};
        }
        a.cursorpos = cursor;
        a.fselect = from, a.lselect = to;
        uifis(tk, d->text, &a);
    }
}

void set_field(ut_context *tk, ui_view *field, const std::string &text)
{
    ui_field_attrs a{};
    a.mask = UIFIA_VALUE;
    a.value = ui_string{const_cast<char *>(text.c_str()), int32_t(text.size()), 0};
    uifis(tk, field, &a);
}

// A question of the dialog in an alert titled with a message, with the buttons of two messages
// (none: the toolkit's yes, no and cancel): the button pressed (1, 2 or 4); 0 when it could
// not be asked.
int32_t notice(itbt_editor_dialog *d, uint32_t title, const std::string &text, uint32_t first, uint32_t second)
{
    hicgc c = d->context;
    ut_context *tk = tk_of(d);
    if (!tk) return 0;
    // These strings stay alive to the end of the function, because the alert's attributes only
    // point at them. A length of -1 below marks them as terminated.
    const std::string t = message(c, title), b1 = first ? message(c, first) : "", b2 = second ? message(c, second) : "";
    ui_alert_attrs a{};
    a.mask = UIALA_ICON | UIALA_BUTTONS | UIALA_DEFAULTBUTTON | UIALA_MESSAGE | UIALA_TITLE;
    a.icon = 3;
    a.default_button = 1;
    a.title = ui_string{const_cast<char *>(t.c_str()), -1, 0};
    a.message = ui_string{const_cast<char *>(text.c_str()), -1, 0};
    // Without labels the question has the toolkit's own three buttons.
    a.buttons = first ? 1 : 1 | 2 | 4;
    if (first) {
        a.mask |= UIALA_YESLABEL;
        a.yes_label = ui_string{const_cast<char *>(b1.c_str()), -1, 0};
    }
    if (second) {
        a.mask |= UIALA_NOLABEL;
        a.buttons |= 2;
        a.no_label = ui_string{const_cast<char *>(b2.c_str()), -1, 0};
    }
    ui_alert *alert = uialc(tk, &a);
    // No alert and a failed run both come back as 0, which callers treat like a question that was
    // not answered with yes.
    if (!alert) return 0;
    int32_t answer = 0;
    {
        // The modal scope covers just the run of the alert; the alert is destroyed after it has
        // ended.
        icgc_modal_scope up(c, ICGC_MODAL_UP);
        if (uialru(tk, alert, &answer) != 0) answer = 0;
    }
    uiald(tk, alert);
    return answer;
}

// A dialog with a validation message refuses to be accepted while its text is empty, and rings the
// bell instead. Without such a message any text passes. Cancel does not ask this function, so an
// empty dialog can still be left that way.
bool valid(itbt_editor_dialog *d)
{
    if (!d->validation_message) return true;
    if (!dialog_text(d).empty()) return true;
    ifz_ring_bell(d->context);
    return false;
}

// The common end of a dialog: takes down the hint, settles ACCEPTED and the result, tells the
// callback and then asks for the windows to be destroyed. The record itself is not freed here;
// that is left to window_event or itbt_editor_dialog_close.
void close_dialog(itbt_editor_dialog *d, bool accept)
{
    hicgc c = d->context;
    ut_context *tk = tk_of(d);
    if (d->validation_message) {
        itcn_clear_hint(c);
        itcn_refresh(c);
    }
    if (accept) {
        d->flags |= ACCEPTED;
        // Must come before the window is destroyed, because the text is read from the live view.
        d->result = dialog_text(d);
    } else {
        d->flags &= uint8_t(~ACCEPTED);
    }
    d->running = false;
    // The callback finds flags, result and running already final while the windows still exist.
    // The record is read again after it returns, so it has to outlive the callback.
    if (d->callback) d->callback(c, d);
    if (!tk) return;
    if (d->search_window) {
        // The callback is taken off first, so that events of the dying search window no longer
        // arrive with a pointer to a record that may be freed by then.
        uiwnzSetCallback(d->search_window, nullptr, nullptr);
        uiwnd(tk, d->search_window);
        d->search_window = nullptr;
        // Later searches test find_field before reading it, so it must not go on pointing at a
        // destroyed view.
        d->find_field = d->replace_field = nullptr;
    }
    if (d->window) {
        // Hidden at once, since the destruction is only queued. window keeps its value until
        // window_event sees the destruction.
        uiwnhi(tk, d->window);
        uiwnd(tk, d->window);
    }
}

// Searches the text for the find text from a position, a match counting only when it ends at
// or before the limit: its position or npos.
size_t find_from(const std::string &text, const std::string &find, size_t from, size_t limit)
{
    if (from > text.size()) return std::string::npos;
    const size_t at = text.find(find, from);
    if (at == std::string::npos || at + find.size() > limit) return std::string::npos;
    return at;
}

// One pass of an action from a position up to a limit; true when something was found.
bool search_pass(itbt_editor_dialog *d, int32_t action, const std::string &find, const std::string &replace,
                 size_t from, size_t limit)
{
    std::string text = dialog_text(d);
    size_t at = find_from(text, find, from, limit);
    if (at == std::string::npos) return false;
    switch (action) {
    case 1:
        // The caret goes behind the match, so the next search, which starts at the caret, moves on
        // instead of finding the same place again.
        set_text(d, nullptr, int32_t(at + find.size()), int32_t(at), int32_t(at + find.size()));
        return true;
    case 2:
        text.replace(at, find.size(), replace);
        set_text(d, &text, int32_t(at + replace.size()), 0, 0);
        d->flags |= MODIFIED;
        return true;
    default:
        while (at != std::string::npos) {
            text.replace(at, find.size(), replace);
            // The limit marks a place in the text, so it moves with each change in length. In
            // "aXbX" with limit 2, replacing "X" by "YY" gives "aYYbX" and limit 3; the second X,
            // at 4, stays beyond it.
            if (limit != std::string::npos) limit = limit - find.size() + replace.size();
            // Continues behind the inserted text. Replacing "a" by "aa" would otherwise find its
            // own result again and not end.
            at = find_from(text, find, at + replace.size(), limit);
        }
        // With no limit the smaller value is the text's size, so the caret ends up behind the last
        // character; with a limit it ends up where the earlier pass had started.
        set_text(d, &text, int32_t(std::min(text.size(), limit)), 0, 0);
        d->flags |= MODIFIED;
        return true;
    }
}

void build_search_window(itbt_editor_dialog *d);

}  // namespace

// Runs one search: first from the caret to the end, then, if the user agrees, from the top back to
// where it started. Returns 0 when something was found or replaced, otherwise 1. notices, if
// given, collects what was shown: 1 for the question, 2 for the closing notice, 4 when that notice
// adds that nothing was found. A failed find from the middle of the text with the question
// answered yes gives 7.
int32_t itbt_editor_dialog_search(itbt_editor_dialog *d, int32_t action, const char *find, const char *replace,
                                  int32_t *notices)
{
    if (notices) *notices = 0;
    if (!d || (action != 1 && action != 2 && action != 4)) return 1;
    // Texts passed in are put into the search window's fields as well, so that window is built if
    // need be, but not shown. A null for one of the two keeps the text stored from before. With
    // both null the fields are read instead.
    if (find || replace) {
        if (!d->search_window) build_search_window(d);
        ut_context *tk = tk_of(d);
        if (find) d->find_text = find;
        if (replace) d->replace_text = replace;
        if (tk && d->find_field) set_field(tk, d->find_field, d->find_text);
        if (tk && d->replace_field) set_field(tk, d->replace_field, d->replace_text);
    } else if (d->find_field) {
        d->find_text = read_text(d, d->find_field, false);
        // A plain find does not use the replacement, so the stored one is left alone.
        if (action != 1) d->replace_text = read_text(d, d->replace_field, false);
    }
    d->last_action = action;
    int32_t cursor = 0;
    // Called for the cursor alone; the text it returns is dropped, as search_pass reads its own.
    dialog_text(d, &cursor);
    d->series_start = std::max(cursor, 0);
    if (d->find_text.empty()) {
        d->series_start = -1;
        return 1;
    }
    const size_t start = size_t(d->series_start);
    bool found = search_pass(d, action, d->find_text, d->replace_text, start, std::string::npos);
    int32_t shown = 0;
    bool last_failed = !found;
    // Find and replace ask only when nothing turned up and there is text before the start.
    // Replace-all asks every time, because its first pass has left the part before the caret
    // untouched.
    if ((action != 4 && !found && start != 0) || action == 4) {
        shown |= 1;
        if (notice(d, 300, message(d->context, 306), 104, 101) == 1) {
            set_text(d, nullptr, 0, 0, 0);
            // The old start is the limit of the second pass, so a match reaching across it is not
            // counted and text replaced in the first pass is not replaced again.
            const bool again = search_pass(d, action, d->find_text, d->replace_text, 0, start);
            found = found || again;
            // Replace-all always runs until a search fails; the others end on what the last found.
            last_failed = action == 4 ? true : !again;
        } else {
            // Declining ends the search without the closing notice. The result still reports what
            // the first pass found.
            d->series_start = -1;
            if (notices) *notices = shown;
            return found ? 0 : 1;
        }
    } else if (action == 4) {
        last_failed = true;
    }
    d->series_start = -1;
    if (last_failed) {
        shown |= 2;
        std::string text = message(d->context, 307);
        if (!found) {
            shown |= 4;
            text += "\n" + message(d->context, 308);
        }
        notice(d, 300, text, 100, 0);
    }
    if (notices) *notices = shown;
    return found ? 0 : 1;
}

namespace {

// Serves the search window and its four buttons alike. Closing only hides the window, so its
// fields keep their texts for the next time; close_dialog is what destroys it.
int search_window_event(ut_context *, ui_event *event, void *data)
{
    auto *d = static_cast<itbt_editor_dialog *>(data);
    const int32_t code = int32_t(event->word[0]);
    if (code == UIEV_WIN_DESTROY) return 0;
    if (code == UIEV_WIN_CLOSED) {
        uiwnhi(tk_of(d), d->search_window);
        return 1;
    }
    if (code != UIEV_BUTTON_PRESSED) return 0;
    auto *view = reinterpret_cast<ui_view *>(event->word[1]);
    // In the order of the first three buttons in build_search_window; the fourth button hides the
    // window.
    static const int32_t kActions[3] = {1, 2, 4};
    for (int32_t i = 0; i < 3; ++i)
        if (view == d->actions[i]) {
            // In character mode the window goes before the search starts, so it does not cover the
            // text or the notices.
            if (character_mode(d->context)) uiwnhi(tk_of(d), d->search_window);
            itbt_editor_dialog_search(d, kActions[i], nullptr, nullptr, nullptr);
            return 1;
        }
    if (view == d->actions[3]) {
        uiwnhi(tk_of(d), d->search_window);
        return 1;
    }
    return 0;
}

// Attributes for a view that is visible as soon as it is created. layout removes UIVA_MASK2 from
// them, so that moving an existing view leaves its visibility alone.
ui_view_attrs placed(int32_t x, int32_t y, int32_t width, int32_t height)
{
    ui_view_attrs v{};
    v.mask = UIVA_POSITION | UIVA_SIZE | UIVA_MASK2;
    v.x = int16_t(x), v.y = int16_t(y);
    v.width = int16_t(width), v.height = int16_t(height);
    v.mask2 = UIVA2_MAPPED;
    v.mapped = 1;
    return v;
}

// Buttons carry their own callback and the dialog as its data. The label is passed with its size,
// so an empty one stays empty.
ui_view *button(hicgc c, ui_view *parent, const ui_view_attrs &v, const std::string &label,
                ui_event_callback callback, void *data)
{
    ui_view_attrs a = v;
    a.mask |= UIVA_CALLBACK;
    a.callback = callback;
    a.user_data = data;
    ui_pushb_attrs b{};
    return itbt_button_create(c, parent, &a, &b, label.c_str(), int32_t(label.size()), 0);
}

ui_view *label(hicgc c, ui_view *parent, const ui_view_attrs &v, const std::string &text)
{
    ui_label_attrs a{};
    a.mask = UILBA_ALIGNMENT;
    a.alignment = 1;
    return itbt_label_create(c, parent, &v, &a, text.c_str(), int32_t(text.size()), 0);
}

int32_t text_width(hicgc c, const std::string &text)
{
    const int32_t w = c->application ? uitxma(c->application, text.c_str(), int32_t(text.size()),
                                              static_cast<ui_font *>(c->fonts[0]), 0, 0)
                                     : 0;
    // When the text cannot be measured, one cell per byte is assumed: 10 bytes make 80 with cells
    // 8 wide.
    return w > 0 ? w : C(c, int32_t(text.size()));
}

// The search window: find and replace fields behind their labels and the four buttons in a
// row under them, placed beside the main window and kept on the screen.
void build_search_window(itbt_editor_dialog *d)
{
    hicgc c = d->context;
    ut_context *tk = tk_of(d);
    // Built once and reused: with a window already there, the call returns at once.
    if (!tk || d->search_window) return;
    const std::string labels[2] = {message(c, 304), message(c, 305)};
    const std::string names[4] = {message(c, 301), message(c, 302), message(c, 303), message(c, 101)};
    const int32_t label_width = std::max(text_width(c, labels[0]), text_width(c, labels[1])) + C(c, 1);
    int32_t button_width = 0;
    for (const std::string &n : names) button_width = std::max(button_width, text_width(c, n) + C(c, 2));
    const int32_t field_width = C(c, 30), gap = C(c, 1);
    // The wider of the field rows and the button row decides. With cells 8 wide, labels of 60 and
    // buttons of 80 the field rows need 316 and the buttons 360, so the window is 360 wide and the
    // fields stretch to 284.
    const int32_t width = std::max(gap + label_width + field_width + gap, gap + 4 * (button_width + gap));
    const int32_t row = L(c, 1) + 8;
    const int32_t height = gap + 2 * (row + gap) + row + gap;
    d->search_window = uiwnzCreatePopup(tk, 3, message(c, 300).c_str(), width, height);
    if (!d->search_window) return;
    // Set before any view is created, so that search_window_event is in place from the start.
    uiwnzSetCallback(d->search_window, search_window_event, d);
    ui_view *content = uiwnzContentView(d->search_window);
    for (int32_t i = 0; i < 2; ++i) {
        const int32_t y = gap + i * (row + gap);
        label(c, content, placed(gap, y + 2, label_width, row), labels[i]);
        ui_view_attrs v = placed(gap + label_width, y, width - label_width - 2 * gap, row);
        ui_field_attrs f{};
        f.mask = UIFIA_EDITABLE;
        f.editable = 1;
        (i == 0 ? d->find_field : d->replace_field) = itbt_text_field_create(c, content, &v, &f, "", 0, 0);
    }
    const int32_t y = gap + 2 * (row + gap);
    for (int32_t i = 0; i < 4; ++i)
        d->actions[i] =
            button(c, content, placed(gap + i * (button_width + gap), y, button_width, row), names[i], search_window_event, d);
    // Beside the main window, kept on the screen.
    ui_window_attrs main{};
    main.mask = UIWA_POSITION | UIWA_SIZE;
    // If the main window's place cannot be read, the search window stays where the toolkit put it.
    if (d->window && uiwng(tk, d->window, &main) == 0) {
        ui_rect r{int16_t(main.x + C(c, 4)), int16_t(main.y + L(c, 2)), int16_t(width), int16_t(height)};
        ittl_fit_to_screen(c, &r);
        ui_window_attrs at{};
        at.mask = UIWA_POSITION;
        at.x = r.x, at.y = r.y;
        uiwns(tk, d->search_window, &at);
    }
}

void open_search_window(itbt_editor_dialog *d)
{
    build_search_window(d);
    if (!d->search_window) {
        ifz_ring_bell(d->context);
        return;
    }
    uiwnsh(tk_of(d), d->search_window);
    if (d->find_field) uifst(tk_of(d), d->find_field);
}

void accept_or_beep(itbt_editor_dialog *d)
{
    if (valid(d)) close_dialog(d, true);
}

// A close asked for by the window system: a changed text is kept only when the user says so.
void close_request(itbt_editor_dialog *d)
{
    if (!valid(d)) return;
    if (!(d->flags & MODIFIED)) {
        close_dialog(d, false);
        return;
    }
    const int32_t answer = notice(d, 223, message(d->context, 315), 0, 0);
    if (answer == 1) close_dialog(d, true);
    else if (answer == 2) close_dialog(d, false);
}

// Carries out the function that the key map gave for a key. It takes the same paths as the
// buttons, so a key and a button for the same step keep the same rules. Unknown functions ring the
// bell.
void run_function(itbt_editor_dialog *d, int32_t function)
{
    switch (function) {
    case 3:
        if (d->flags & CLEAR_ALLOWED) {
            const std::string empty;
            set_text(d, &empty, 0, 0, 0);
            d->flags |= MODIFIED;
        }
        break;
    case ITTB_FN_ACCEPT: accept_or_beep(d); break;
    case ITTB_FN_CANCEL:
    case ITTB_FN_EXIT: close_dialog(d, false); break;
    case ITTB_FN_KEY_LIST:
        ittb_key_list_window(d->context, d->key_group, d->modal, nullptr, nullptr, int32_t(d->flag_word));
        break;
    case 1200:
        // Only a modal dialog opens the search window by key; in others the key has no effect.
        if (d->modal) open_search_window(d);
        break;
    case 1203: {
        d->replace_mode = !d->replace_mode;
        if (d->multi_line) {
            ui_tedit_attrs a{};
            a.mask = UITEA_TYPEOVERMODE;
            a.typeovermode = d->replace_mode ? 1 : 0;
            uites(tk_of(d), d->text, &a);
        } else {
            ui_field_attrs a{};
            a.mask = UIFIA_TYPEOVERMODE;
            a.typeovermode = d->replace_mode ? 1 : 0;
            uifis(tk_of(d), d->text, &a);
        }
        break;
    }
    default: ifz_ring_bell(d->context); break;
    }
}

// Keys that edit or move within the text: characters, the deleting keys and the moves.
bool editing_key(const ui_event *event)
{
    // word[4] is not zero when the key produced a character, which settles the matter before the
    // key code is looked at.
    if (event->word[4]) return true;
    const uintptr_t vk = event->word[3];
    return vk == WIN_VK_BACKSPACE || vk == WIN_VK_TAB || vk == WIN_VK_RETURN || vk == WIN_VK_DELETE ||
           (vk >= WIN_VK_PAGE_UP && vk <= WIN_VK_DOWN);
}

// Sees each key before the text view does. The order matters: a binding wins over editing, so a
// bound Delete runs its function and does not delete.
int text_event(ut_context *, ui_event *event, void *data)
{
    auto *d = static_cast<itbt_editor_dialog *>(data);
    switch (int32_t(event->word[0])) {
    case UIEV_FIELD_CHANGED:
    case UIEV_TEDIT_CHANGED: d->flags |= MODIFIED; return 0;
    case UIEV_KEY: {
        const ut_key key = ittb_event_key(event->word);
        int32_t function = 0;
        const int32_t match = ittb_keymap_lookup(d->context, d->key_group, &key, &function);
        if (match == ITTB_KEY_UNBOUND) {
            // Returning 0 leaves the key to the view, which then edits or moves by itself.
            if (editing_key(event)) return 0;
            ifz_ring_bell(d->context);
        } else if (match == ITTB_KEY_BOUND) {
            run_function(d, function);
        }
        // Marks the key as used up, whether it ran a function, rang the bell or gave some other
        // match result for which nothing is run.
        event->word[7] = 1;
        return 1;
    }
    default: return 0;
    }
}

// Handles the buttons and the end of the main window. A button that is none of the three rings the
// bell.
int window_event(ut_context *, ui_event *event, void *data)
{
    auto *d = static_cast<itbt_editor_dialog *>(data);
    switch (int32_t(event->word[0])) {
    case UIEV_BUTTON_PRESSED: {
        auto *view = reinterpret_cast<ui_view *>(event->word[1]);
        if (view == d->ok) accept_or_beep(d);
        else if (view == d->cancel) close_dialog(d, false);
        else if (view == d->search) open_search_window(d);
        else ifz_ring_bell(d->context);
        return 1;
    }
    case UIEV_WIN_CLOSED: close_request(d); return 1;
    case UIEV_WIN_DESTROY:
        // The text view goes with its window. With both pointers null, read_text and set_text do
        // nothing on a dialog that has not been freed yet.
        d->window = nullptr;
        d->text = nullptr;
        // Whoever comes second frees the record: if close has already marked it, this is the
        // moment; otherwise DESTROYED tells a later close to free it at once. d must not be used
        // after the free.
        if (d->flags & FREE_ON_DESTROY) itbt_editor_dialog_free(d);
        else d->flags |= DESTROYED;
        return 0;
    default: return 0;
    }
}

}  // namespace

// Takes borders, scroll bar, button row and prompt off an outer size. On Windows with cells of 8
// by 16, 400 by 300 with scroll bar and prompt leaves 400-32-16=352 by 300-32-32-18=218. The
// result is at least one cell by one line, even for an outer size that is too small.
int32_t itbt_dialog_extent(hicgc c, int32_t width, int32_t height, int32_t *text_width, int32_t *text_height,
                           int32_t scroll_bar, int32_t prompt)
{
    int32_t w = width - 2 * border(c) - (scroll_bar ? border(c) : 0);
    int32_t h = height - 2 * L(c, 1);
    if (!character_mode(c)) h -= L(c, 1) + button_row(c);
    if (prompt) h -= prompt_height(c);
    *text_width = std::max(w, C(c, 1));
    *text_height = std::max(h, L(c, 1));
    return 0;
}

// The reverse of itbt_dialog_extent: 352 by 218 gives 400 by 300 again. The width can come out
// larger than the text needs, because outside character mode the three buttons must fit as well.
int32_t itbt_dialog_outer_size(hicgc c, int32_t text_width, int32_t text_height, int32_t *width, int32_t *height,
                               int32_t scroll_bar, int32_t prompt)
{
    int32_t w = text_width + 2 * border(c) + (scroll_bar ? border(c) : 0);
    int32_t h = text_height + 2 * L(c, 1);
    if (!character_mode(c)) {
        h += L(c, 1) + button_row(c);
        w = std::max(w, button_row_width(c));
    }
    if (prompt) h += prompt_height(c);
    *width = w;
    *height = h;
    return 0;
}

namespace {

// Room for one line of text and everything around it. On Windows with cells 16 high and no prompt
// the height is 16+32+52=100.
void minimum_size(hicgc c, int32_t scroll_bar, int32_t prompt, int32_t *width, int32_t *height)
{
    int32_t row = button_row_width(c);
    if (row <= 0) row = C(c, 20);
    *width = (character_mode(c) ? C(c, 10) : row) + 2 * border(c) + (scroll_bar ? border(c) : 0);
    *height = L(c, 1) + 2 * L(c, 1) + (character_mode(c) ? 0 : button_row(c) + 4 + 2 * L(c, 1)) +
              (prompt ? prompt_height(c) : 0);
}

// Places the text view, scroll bar, prompt and buttons for the dialog's text area; right to
// left each stands where its mirror image on the window's width would.
void layout(itbt_editor_dialog *d, int32_t width)
{
    hicgc c = d->context;
    ut_context *tk = tk_of(d);
    const int32_t b = border(c);
    // Mirrors a position when needed: in a window 400 wide, a button of 60 at 324 moves to
    // 400-324-60=16. The extent has to be subtracted, since positions name the left edge.
    const auto x_of = [&](int32_t x, int32_t extent) { return d->mirrored ? width - x - extent : x; };
    ui_view_attrs v = placed(x_of(b, d->text_width), L(c, 1), d->text_width, d->text_height);
    v.mask &= ~UIVA_MASK2;
    if (d->text) uivws(tk, d->text, &v);
    if (d->scroll_bar) {
        ui_view_attrs s = placed(x_of(b + d->text_width, b), L(c, 1), b, d->text_height);
        s.mask &= ~UIVA_MASK2;
        uivws(tk, d->scroll_bar, &s);
    }
    int32_t y = L(c, 1) + d->text_height;
    if (d->prompt) {
        ui_view_attrs p = placed(x_of(b, d->text_width), y, d->text_width, prompt_height(c));
        p.mask &= ~UIVA_MASK2;
        uivws(tk, d->prompt, &p);
        y += prompt_height(c);
    }
    y += L(c, 1);
    // Placed from the right edge inward, so Cancel stands outermost. Buttons that do not exist, as
    // in character mode or without Search, are skipped and leave no gap.
    ui_view *buttons[3] = {d->cancel, d->ok, d->search};
    int32_t x = width - b;
    for (ui_view *button : buttons) {
        if (!button) continue;
        ui_view_attrs now{};
        now.mask = UIVA_SIZE;
        // Each button was sized to its own label when it was made, so its width is asked for here
        // instead of computed again.
        uivwg(tk, button, &now);
        x -= now.width;
        ui_view_attrs at{};
        at.mask = UIVA_POSITION;
        at.x = int16_t(x_of(x, now.width)), at.y = int16_t(y);
        uivws(tk, button, &at);
        x -= 2 * C(c, 2);
    }
}

// The dialog's content view hears of the window's new size: the text area takes what the
// size leaves it and the views are placed again.
int content_event(ut_context *tk, ui_event *event, void *data)
{
    auto *d = static_cast<itbt_editor_dialog *>(data);
    // Character mode keeps its first layout. Once the window is gone there is nothing left to
    // measure or place.
    if (uint32_t(event->word[0]) != UIEV_RESIZE || !d->window || (d->flags & DESTROYED) || character_mode(d->context))
        return 0;
    ui_view_attrs a{};
    a.mask = UIVA_SIZE;
    if (uivwg(tk, uiwnzContentView(d->window), &a) != 0 || a.width <= 0 || a.height <= 0) return 0;
    itbt_dialog_extent(d->context, a.width, a.height, &d->text_width, &d->text_height, d->has_scroll_bar,
                       d->has_prompt);
    layout(d, a.width);
    return 0;
}

// Undoes a creation that stopped halfway and passes the status through, so callers can return its
// result directly. Both callbacks are taken off before the window is destroyed, because its queued
// events would otherwise arrive with a pointer to the deleted record.
int32_t fail(itbt_editor_dialog *d, int32_t status)
{
    ut_context *tk = tk_of(d);
    if (tk && d->window) {
        uiwnzSetCallback(d->window, nullptr, nullptr);
        ui_view_attrs deaf{};
        deaf.mask = UIVA_CALLBACK;
        uivws(tk, uiwnzContentView(d->window), &deaf);
        uiwnd(tk, d->window);
    }
    delete d;
    return status;
}

}  // namespace

// Builds the whole dialog, mapped but not run. *out is set only on success; on failure it stays
// null and nothing is left for the caller to free. Returns 0, 7 when the record could not be
// allocated, and 1 for other failures. c must not be null.
int32_t itbt_editor_dialog_create(hicgc c, const itbt_editor_request *r, itbt_editor_dialog **out)
{
    *out = nullptr;
    ut_context *tk = c->application;
    if (!r) return 1;
    auto *d = new (std::nothrow) itbt_editor_dialog{};
    if (!d) return 7;
    d->context = c;
    d->key_group = r->key_group;
    d->modal = r->modal;
    d->multi_line = r->multi_line;
    d->callback = r->completion;
    d->font = r->font;
    d->foreground = r->foreground, d->background = r->background;
    // Values from 1 to 120 are kept; anything else becomes 0.
    d->pattern = r->pattern > 0 && r->pattern < 121 ? r->pattern : 0;
    d->flag_word = r->flags;
    d->validation_message = r->validation_message;
    if (r->clear) d->flags |= CLEAR_ALLOWED;
    d->has_prompt = r->prompt && r->prompt_length > 0;
    d->has_scroll_bar = r->scroll_bar == 1;
    d->mirrored = c->right_to_left && r->direction == 2;
    if (!tk) return fail(d, 1);

    // The rectangle: at least the minimum, at most the screen, on the screen.
    int32_t min_w = 0, min_h = 0;
    minimum_size(c, d->has_scroll_bar, d->has_prompt, &min_w, &min_h);
    int32_t width = r->width, height = r->height;
    d->text_width = r->text_width, d->text_height = r->text_height;
    // The text size of the request holds only as long as the outer size does. Once that grows to
    // the minimum, the text area has to be worked out again from the new size.
    if (width < min_w || height < min_h) {
        width = std::max(width, min_w);
        height = std::max(height, min_h);
        itbt_dialog_extent(c, width, height, &d->text_width, &d->text_height, d->has_scroll_bar, d->has_prompt);
    }
    // Cut to 32767 before the cast, as a larger value would not fit into 16 bits.
    ui_rect rect{r->x, r->y, int16_t(std::min(width, 32767)), int16_t(std::min(height, 32767))};
    if (ittl_fit_to_screen(c, &rect))
        itbt_dialog_extent(c, rect.width, rect.height, &d->text_width, &d->text_height, d->has_scroll_bar,
                           d->has_prompt);
    // A request for exactly one line of text stays at one line. If the steps above made the text
    // area 40 high with lines of 16, the window gives back the 24.
    if (r->text_height == L(c, 1) && d->text_height != L(c, 1)) {
        rect.height = int16_t(rect.height - (d->text_height - L(c, 1)));
        d->text_height = L(c, 1);
    }
    if (rect.x < 0) rect.x = 0;
    if (rect.y < 0) rect.y = 0;

    const std::string title(r->title ? r->title : "", r->title && r->title_length > 0 ? size_t(r->title_length) : 0);
    d->window = uiwnzCreateDialog(tk, title.c_str(), rect.width, rect.height);
    if (!d->window) return fail(d, 1);
    {
        ui_window_attrs at{};
        at.mask = UIWA_POSITION;
        at.x = rect.x, at.y = rect.y;
        uiwns(tk, d->window, &at);
    }
    uiwnzSetCallback(d->window, window_event, d);
    if (d->validation_message) {
        const std::string hint = message(c, uint32_t(d->validation_message));
        itcn_set_hint(c, hint.c_str(), int32_t(hint.size()));
        itcn_refresh(c);
    }
    ui_view *content = uiwnzContentView(d->window);
    ui_view_attrs v = placed(border(c), L(c, 1), d->text_width, d->text_height);
    v.mask |= UIVA_CALLBACK | UIVA_FONT | UIVA_EVENT_MASK | UIVA_MODE;
    v.callback = text_event;
    v.user_data = d;
    v.font = r->font ? r->font : c->fonts[0];
    v.event_mask = 0xF;
    v.mode = 2;
    // One colour that is not zero is enough to set both, so a zero beside it is passed on as a
    // colour too.
    if (r->foreground || r->background) {
        v.mask |= UIVA_FOREGROUND | UIVA_BACKGROUND;
        v.foreground = r->foreground, v.background = r->background;
    }
    // A text without a positive length counts as empty; the request's texts are not measured here.
    const std::string initial(r->text ? r->text : "", r->text && r->text_length > 0 ? size_t(r->text_length) : 0);
    if (d->multi_line) {
        ui_tedit_attrs a{};
        a.mask = UITEA_MAXLEN | UITEA_WRAPSTYLE | UITEA_CASEFOLD;
        a.maxlen = std::clamp(r->maximum_length, 0, 65534);
        // wrap 0 becomes 1, 1 becomes 2 and everything else 3.
        a.wrapstyle = r->wrap == 0 ? 1 : r->wrap == 1 ? 2 : 3;
        a.casefold = r->setting ? 1 : 3;
        d->text = itbt_text_edit_create(c, content, &v, &a, initial.c_str(), int32_t(initial.size()), 0);
    } else {
        ui_field_attrs a{};
        a.mask = UIFIA_EDITABLE | UIFIA_MAXLEN | UIFIA_CASEFOLD;
        a.editable = 1;
        a.maxlen = std::clamp(r->maximum_length, 0, 32768);
        a.casefold = r->setting ? 1 : 3;
        d->text = itbt_text_field_create(c, content, &v, &a, initial.c_str(), int32_t(initial.size()), 0);
    }
    if (!d->text) return fail(d, 1);
    // Comes after the text view, because the scroll bar is tied to it as its scrollee.
    if (d->has_scroll_bar) {
        ui_view_attrs s = placed(border(c) + d->text_width, L(c, 1), border(c), d->text_height);
        ui_scrollbar_attrs a{};
        a.mask = UISBA_HORIZONTAL | UISBA_SCROLLEE;
        a.horizontal = 0;
        a.scrollee = d->text;
        d->scroll_bar = uisbc(tk, content, &s, &a);
        if (!d->scroll_bar) return fail(d, 1);
    }
    if (d->has_prompt) {
        const std::string prompt(r->prompt, size_t(r->prompt_length));
        d->prompt = label(c, content, placed(border(c), L(c, 1) + d->text_height, d->text_width, prompt_height(c)), prompt);
        if (!d->prompt) return fail(d, 1);
    }
    if (!character_mode(c)) {
        // A row of two lines gives up half a line: with cells 16 high the buttons are 32-8=24. A
        // row of one line is used in full.
        const int32_t row = button_row(c) - (button_row(c) > L(c, 1) ? L(c, 1) / 2 : 0);
        const auto make = [&](uint32_t number) {
            const std::string text = message(c, number);
            return button(c, content, placed(0, 0, text_width(c, text) + C(c, 2), row), text, window_event, d);
        };
        if (!r->no_search && !(d->search = make(301))) return fail(d, 1);
        if (!(d->ok = make(100)) || !(d->cancel = make(101))) return fail(d, 1);
    }
    // Needs the buttons to exist, since they were all created at 0, 0 and get their places only
    // here.
    layout(d, rect.width);
    {
        ui_view_attrs follow{};
        follow.mask = UIVA_CALLBACK;
        // Hooked up after the first layout, so a resize event finds all views in place.
        follow.callback = content_event;
        follow.user_data = d;
        uivws(tk, content, &follow);
    }
    uivwmt(tk, content);
    // The caret at the start, the text shown from its first line, drawn again at the size
    // the layout gave it.
    set_text(d, nullptr, 0, 0, 0);
    uivwad(tk, d->text, nullptr);
    if (ittb_load_keymap(c, d->key_group) != 0) return fail(d, 1);
    uifst(tk, d->text);
    *out = d;
    return 0;
}

// Without modal the window is only shown and the call returns at once; the end is then reported
// through the callback. With modal the call returns when the window's run is over, and flags and
// result tell how it ended. Returns 0 on success and 1 otherwise.
int32_t itbt_editor_dialog_show(itbt_editor_dialog *d)
{
    if (!d || !d->window) return 1;
    hicgc c = d->context;
    ut_context *tk = tk_of(d);
    d->running = true;
    if (!d->modal) return uiwnsh(tk, d->window) != 0 ? 1 : 0;
    int status;
    {
        icgc_modal_scope up(c, ICGC_MODAL_UP | ICGC_MODAL_LOOP);
        uifst(tk, d->text);
        status = uiwnru(tk, d->window);
    }
    // Headless, once what was typed has been handled nobody is left to answer: the dialog is
    // left as Cancel leaves it.
    if (d->running && !(d->flags & DESTROYED)) close_dialog(d, false);
    // Both 0 and 9 from the run count as success.
    return status == 0 || status == 9 ? 0 : 1;
}

// With several bits in the mask one match is enough: 0x03 gives 1 for a dialog that was changed or
// accepted. A null dialog gives 0.
int32_t itbt_editor_dialog_test_flag(const itbt_editor_dialog *d, uint8_t bits) { return d && (d->flags & bits) ? 1 : 0; }

// The text belongs to the dialog and is valid only until it is freed. It is empty as long as the
// dialog has not been accepted. A null dialog gives an empty text and returns 1.
int32_t itbt_editor_dialog_result(const itbt_editor_dialog *d, const char **text, int32_t *length)
{
    *text = d ? d->result.c_str() : "";
    *length = d ? int32_t(d->result.size()) : 0;
    return d ? 0 : 1;
}

// Ends the dialog from whatever state it is in and gives up the record, so the caller must not use
// d afterwards. A dialog that is still running is cancelled first, which also calls the callback.
int32_t itbt_editor_dialog_close(itbt_editor_dialog *d)
{
    if (!d) return 1;
    if (d->flags & DESTROYED) {
        itbt_editor_dialog_free(d);
        return 0;
    }
    // Must be set before the destruction is asked for, because window_event looks at it to decide
    // whether to free the record.
    d->flags |= FREE_ON_DESTROY;
    if (d->running) close_dialog(d, false);
    else if (d->window) uiwnd(tk_of(d), d->window);
    // The destruction is queued: work it off so the record goes now.
    ittl_flush_events(d->context);
    return 0;
}

// Deletes the record alone and touches no window, so the window must be gone already. window_event
// calls it while handling the destruction.
int32_t itbt_editor_dialog_free(itbt_editor_dialog *d)
{
    if (!d) return 1;
    delete d;
    return 0;
}

// Null once the window has been destroyed, as well as for a null dialog.
ui_view *itbt_editor_dialog_text_view(const itbt_editor_dialog *d) { return d ? d->text : nullptr; }
