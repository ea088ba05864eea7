// The queue manager's dialogs drawn with toolkit controls (queue_dialogs.h). A `form` is one
// modal dialog: its controls, the texts they show from, its radio groups and the button that
// ended it; each dialog fills one, runs it and checks what the user chose before it lets the
// dialog close.
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <deque>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "kolvane.h"
#include "kolvane_controls.h"
#include "kolvane_drawing.h"
#include "locale_edit_view.h"
#include "queue_dialogs.h"
#include "win_dialogs.h"
#include "queue_window.h"
#include "ut_context.h"
#include "win.h"

namespace {

// Builds the queue manager's modal dialogs and carries the user's choices back to the caller. A
// dialog function creates a form, adds controls at fixed coordinates, sets the on_end check and
// calls run, which blocks until the dialog ends. During that time event_proc receives the events
// of the views, keeps radio groups exclusive, serves help and passes a pressed button's result
// code to on_end. A true answer closes the dialog with that code; a false one keeps it open, which
// both refusals and the stepping buttons use. The handlers capture the dialog function's local
// variables by reference, so they are valid only while that function runs.
enum { kOk = 1, kCancel = 2 };

// Position and size shared by the controls, with the view mapped from the start. Coordinates are
// narrowed to 16 bits, so they have to stay within that range.
ui_view_attrs at(int x, int y, int width, int height)
{
    ui_view_attrs v{};
    v.mask = UIVA_POSITION | UIVA_SIZE | UIVA_MASK2;
    v.x = int16_t(x);
    v.y = int16_t(y);
    v.width = int16_t(width);
    v.height = int16_t(height);
    v.mask2 = UIVA2_MAPPED;
    v.mapped = 1;
    return v;
}

// Icon 1 selects 0x10, icon 2 selects 0x30 and any other value 0x40; icon 2 with yes_no gives
// 0x34. The return value is the message box's answer, and a null owner is passed on as no owner
// window.
int message_box(ui_window *owner, const std::string &text, int icon, bool yes_no)
{
    const uint32_t style = (icon == 1 ? 0x10u : icon == 2 ? 0x30u : 0x40u) | (yes_no ? 0x4u : 0u);
    return win_message_box(owner ? uiwnzSystemWindow(owner) : nullptr, text.c_str(), "Queue Manager", style);
}

// One modal dialog and the bookkeeping for its controls. Views are kept as plain pointers and
// looked up by address when an event arrives, so a control has to be added through these methods
// for its button result or radio group to work.
class form {
public:
    form(ut_context *context, const std::string &title, int width, int height) : tk(context)
    {
        // A window that could not be created leaves content null, which makes the form test false.
        // The dialog functions check this before they add a control.
        window = uiwnzCreateDialog(tk, keep(title), width, height);
        content = window ? uiwnzContentView(window) : nullptr;
    }
    ~form()
    {
        // the handlers' captures may be gone already: closing the window tells nobody
        on_end = nullptr;
        on_event = nullptr;
        if (window)
            uiwnzCloseWindow(tk, window);
    }
    // The window callbacks hold this object's address, and the destructor closes the window, so a
    // copy would leave two owners of one window.
    form(const form &) = delete;
    form &operator=(const form &) = delete;
    explicit operator bool() const { return content != nullptr; }

    // The label sits 3 below the given y and is 20 high, so a label and a 24 high field can be
    // given the same y for one line. The text goes through keep, because the label shows from that
    // memory.
    ui_view *label(int x, int y, int width, const std::string &text)
    {
        ui_view_attrs v = at(x, y + 3, width, 20);
        ui_label_attrs a{};
        a.mask = UILBA_ALIGNMENT | UILBA_LABEL;
        a.alignment = 1;
        a.label = ui_string{const_cast<char *>(keep(text)), -1, 0};
        return uilbc(tk, content, &v, &a);
    }
    ui_view *field(int x, int y, int width, const std::string &value, bool secure = false, bool editable = true)
    {
        ui_view_attrs v = at(x, y, width, 24);
        ui_field_attrs a{};
        // The 0x100 bit is set only for a secure field; for other fields the secure value is not
        // marked as given.
        a.mask = 0x8 | 0x20 | 0x10 | (secure ? 0x100u : 0u);
        a.editable = editable ? 1 : 0;
        a.maxlen = 1024;
        a.secure = secure ? 1 : 0;
        a.value = ui_string{const_cast<char *>(value.c_str()), int32_t(value.size()), 0};
        return uific(tk, content, &v, &a);
    }
    ui_view *check(int x, int y, int width, const std::string &text, bool on)
    {
        ui_view_attrs v = at(x, y, width, 22);
        ui_checkbox_attrs a{};
        a.mask = UICBA_LABEL | UICBA_VALUE;
        a.label = ui_string{const_cast<char *>(keep(text)), -1, 0};
        a.value = on ? 1 : 0;
        return uicbc(tk, content, &v, &a);
    }
    // Radio buttons of one group: checking one unchecks the others.
    ui_view *radio(int x, int y, int width, const std::string &text, bool on, int group)
    {
        ui_view_attrs v = at(x, y, width, 22);
        ui_radio_attrs a{};
        a.mask = UIRDA_LABEL | UIRDA_VALUE;
        a.label = ui_string{const_cast<char *>(keep(text)), -1, 0};
        a.value = on ? 1 : 0;
        ui_view *view = uirdc(tk, content, &v, &a);
        // The group recorded here is what event_proc uses to uncheck the others, and the list also
        // tells checked that this view is a radio button.
        radios_.push_back({view, group});
        return view;
    }
    // The result is the code that on_end receives and that run returns if the dialog ends by this
    // button. kCancel is special: it ends the dialog without asking on_end.
    ui_view *button(int x, int y, int width, const std::string &text, int result, bool is_default = false,
                    bool is_cancel = false)
    {
        ui_view_attrs v = at(x, y, width, 26);
        ui_pushb_attrs a{};
        a.mask = UIPBA_LABEL | UIPBA_ISDEFAULT | UIPBA_ISCANCEL;
        a.label = ui_string{const_cast<char *>(keep(text)), -1, 0};
        a.isdefault = is_default ? 1 : 0;
        a.iscancel = is_cancel ? 1 : 0;
        ui_view *view = uipbc(tk, content, &v, &a);
        buttons_.push_back({view, result});
        return view;
    }
    // Places Cancel 90 to the right of OK, so x = 174 puts it at 264 to 344. The OK view is
    // returned for callers that give it the first focus.
    ui_view *ok_cancel(int x, int y)
    {
        ui_view *ok = button(x, y, 80, "OK", kOk, true);
        button(x + 90, y, 80, "Cancel", kCancel, false, true);
        return ok;
    }
    // A drop-down list, or a box one may also type into.
    ui_view *combo(int x, int y, int width, const std::vector<std::string> &items, int index, bool editable)
    {
        ui_view_attrs v = at(x, y, width, 24);
        ui_poplist_attrs a{};
        a.mask = UIPLA_STYLE;
        a.style = editable ? 1 : 0;
        ui_view *view = uiplc(tk, content, &v, &a);
        for (size_t i = 0; i < items.size(); ++i) {
            ui_string s{const_cast<char *>(items[i].c_str()), int32_t(items[i].size()), 0};
            uiplin(tk, view, int32_t(i), &s);
        }
        // A negative index leaves the list without a selection, as for an empty list of recent
        // names.
        if (index >= 0) {
            ui_poplist_attrs pick{};
            pick.mask = UIPLA_VALUEINDEX;
            pick.valueindex = index;
            uipls(tk, view, &pick);
        }
        // The items are copied because combo_text turns a selected index back into its text from
        // this list, not from the control.
        combos_.push_back({view, items});
        return view;
    }
    // Returns an empty text when the field cannot be read, so a caller cannot tell that case from
    // an empty field.
    std::string text(ui_view *field) const
    {
        ui_field_attrs a{};
        a.mask = UIFIA_VALUE;
        if (uifig(tk, field, &a) != 0)
            return {};
        // The characters are copied before uifif gets the attributes back. A negative length means
        // that the text ends at its zero.
        std::string t = a.value.text ? std::string(a.value.text, a.value.length >= 0 ? size_t(a.value.length)
                                                                                   : std::strlen(a.value.text))
                                     : std::string();
        uifif(tk, &a);
        return t;
    }
    void set_text(ui_view *field, const std::string &value)
    {
        ui_field_attrs a{};
        a.mask = UIFIA_VALUE;
        a.value = ui_string{const_cast<char *>(value.c_str()), int32_t(value.size()), 0};
        uifis(tk, field, &a);
    }
    // A number field's value; a text that is no whole number is out of every range.
    int64_t number(ui_view *field) const
    {
        const std::string t = text(field);
        // Nine digits at most keep the value under 1,000,000,000, so std::stoll cannot overflow.
        // "250" gives 250, while "", "-5" and "1 0" give -1.
        if (t.empty() || t.size() > 9 || t.find_first_not_of("0123456789") != std::string::npos)
            return -1;
        return std::stoll(t);
    }
    // Serves both radio buttons and check boxes. The radio list is searched first because the two
    // kinds are read through different calls and attribute types; a failed read counts as
    // unchecked.
    bool checked(ui_view *view) const
    {
        for (const auto &r : radios_)
            if (r.first == view) {
                ui_radio_attrs a{};
                a.mask = UIRDA_VALUE;
                return uirdg(tk, view, &a) == 0 && a.value != 0;
            }
        ui_checkbox_attrs a{};
        a.mask = UICBA_VALUE;
        return uicbg(tk, view, &a) == 0 && a.value != 0;
    }
    // A selected item wins over typed text. With items "a" and "b", index 1 gives "b", while an
    // index outside the list, such as -1, makes the method read what was typed.
    std::string combo_text(ui_view *view) const
    {
        ui_poplist_attrs a{};
        a.mask = UIPLA_VALUEINDEX;
        if (uiplg(tk, view, &a) != 0)
            return {};
        const int index = a.valueindex;
        for (const auto &c : combos_)
            if (c.first == view && index >= 0 && index < int(c.second.size()))
                return c.second[size_t(index)];
        ui_poplist_attrs typed{};
        typed.mask = UIPLA_USERITEM;
        if (uiplg(tk, view, &typed) != 0)
            return {};
        std::string t = typed.useritem.text ? (typed.useritem.length >= 0
                                                   ? std::string(typed.useritem.text, size_t(typed.useritem.length))
                                                   : std::string(typed.useritem.text))
                                            : std::string();
        uiplf(tk, &typed);
        return t;
    }
    // Gives -1 when the control cannot be read, so a caller that uses the result as an index has
    // to handle a negative value.
    int combo_index(ui_view *view) const
    {
        ui_poplist_attrs a{};
        a.mask = UIPLA_VALUEINDEX;
        return uiplg(tk, view, &a) == 0 ? a.valueindex : -1;
    }
    void enable(ui_view *view, bool on)
    {
        ui_view_attrs a{};
        a.mask = UIVA_ENABLED;
        a.enabled = on ? 1 : 0;
        uivws(tk, view, &a);
    }
    void focus(ui_view *view) { uifst(tk, view); }
    void redraw(ui_view *view) { uivwad(tk, view, nullptr); }
    ui_window *owner() const { return window; }
    // Context help: the dialog's table of (control, help context) pairs and the controls it
    // names; F1 on one of them asks for its topic.
    // A control's context is 65,536 + its number, or that of the field it belongs to.
    struct help_entry {
        ui_view *view;
        uint32_t id, shares = 0;
    };
    // The table and the view list grow together, so index i means the same control in both.
    // event_proc relies on this, which is why a null view is still added.
    void help(std::initializer_list<help_entry> controls)
    {
        for (const help_entry &c : controls) {
            help_table_.push_back({c.id, 65536 + (c.shares ? c.shares : c.id)});
            help_views_.push_back(c.view);
            // the help engine knows a control by its window's id
            if (win_window *w = c.view ? uivwzSystemWindow(c.view) : nullptr)
                win_set_dialog_item_id(w, int(c.id));
        }
    }

    // Runs the dialog until a button's check lets it end: its result (Cancel for a closed window).
    int run(ui_view *first_focus)
    {
        if (!content)
            return kCancel;
        // Walks the whole tree under content, which also brings the events of nested edit views to
        // event_proc and from there to on_event.
        set_callbacks(content);
        uiwnzSetCallback(window, event_proc, this);
        uivwmt(tk, content);
        if (first_focus)
            uifst(tk, first_focus);
        // Returns once the modal loop has ended; result_ was set by end before that.
        uiwnru(tk, window);
        return result_;
    }

    // What a button asks before the dialog ends with its result: false keeps it open.
    std::function<bool(int)> on_end;
    // Any other event of the dialog's views: true when it was handled.
    std::function<bool(ui_view *, ui_event *)> on_event;

    ut_context *tk;
    ui_window *window = nullptr;
    ui_view *content = nullptr;

private:
    // Returns a pointer that stays valid for the life of the form. A deque does not move its
    // elements when it grows at the end; in a vector, short strings would move and leave the
    // labels with dangling pointers.
    const char *keep(const std::string &text)
    {
        texts_.push_back(text);
        return texts_.back().c_str();
    }
    // Sets the callback on the view and then, by recursion, on its children and theirs.
    void set_callbacks(ui_view *view)
    {
        ui_view_attrs a{};
        a.mask = UIVA_CALLBACK;
        a.callback = event_proc;
        a.user_data = this;
        uivws(tk, view, &a);
        for (ui_view *child = uivwgz(tk, view); child; child = uivwga(tk, child))
            set_callbacks(child);
    }
    void end(int result)
    {
        // The result has to be stored before the modal loop ends, as run returns it right
        // afterwards.
        result_ = result;
        uiwnzEndModal(tk, window);
    }
    // Common callback of the window and its views; data is the form. Returns 1 when the event has
    // been dealt with and 0 when it has not.
    static int event_proc(ut_context *, ui_event *e, void *data)
    {
        auto &f = *static_cast<form *>(data);
        auto *view = reinterpret_cast<ui_view *>(e->word[1]);
        // A closed window counts as Cancel, so on_end is not asked here either.
        if (e->word[0] == UIEV_WIN_CLOSED) {
            f.end(kCancel);
            return 1;
        }
        // F1 comes as the toolkit's help request, or as the key itself where a view takes it
        const bool help_key = e->word[0] == UIEV_HELP || (e->word[0] == UIEV_KEY && e->word[3] == 0x70);
        // Without a help table these events go on to on_event like any other.
        if ((help_key || e->word[0] == UIEV_CONTEXT_CLICK) && !f.help_table_.empty()) {
            // F1 or a right click: the table with the control's pair first (the topic shown),
            // else as it is
            std::vector<queue_help_pair> table = f.help_table_;
            // Works on a copy, so the stored table keeps its order. The rotation moves entry i to
            // the front and shifts those before it back by one: a, b, c with i = 2 becomes c, a,
            // b.
            for (size_t i = 0; i < f.help_views_.size(); ++i)
                if (f.help_views_[i] == view)
                    std::rotate(table.begin(), table.begin() + long(i), table.begin() + long(i) + 1);
            // The pair of zeros ends the table for the help functions, so it has to be added after
            // the reordering and stay last.
            table.push_back({0, 0});
            win_window *dialog = uiwnzSystemWindow(f.window);
            win_window *control = view ? uivwzSystemWindow(view) : nullptr;
            if (help_key) {
                ShowHelpForControl(dialog, control ? control : dialog, table.data());
                e->word[7] = 1;
            } else {
                ShowHelpContextMenu(control ? control : dialog, table.data());
            }
            return 1;
        }
        // The others in the group are unchecked here, and then the event falls through to
        // on_event, where a dialog can enable or disable the fields that depend on the choice.
        if (e->word[0] == UIEV_RADIO_CHECKED) {
            int group = -1;
            for (const auto &r : f.radios_)
                if (r.first == view)
                    group = r.second;
            for (const auto &r : f.radios_)
                if (r.second == group && r.first != view) {
                    ui_radio_attrs a{};
                    a.mask = UIRDA_VALUE;
                    a.value = 0;
                    uirds(f.tk, r.first, &a);
                }
        }
        // A button that is not in the list is left to on_event.
        if (e->word[0] == UIEV_BUTTON_PRESSED)
            for (const auto &b : f.buttons_)
                if (b.first == view) {
                    // Cancel skips the check, so on_end never sees kCancel. Without an on_end
                    // handler any button ends the dialog.
                    if (b.second == kCancel || !f.on_end || f.on_end(b.second))
                        f.end(b.second);
                    return 1;
                }
        return f.on_event && f.on_event(view, e) ? 1 : 0;
    }

    // The destructor's body closes the window before the members are destroyed, so these texts
    // outlast the controls that show them.
    std::deque<std::string> texts_;   // the texts the labels and buttons show from
    std::vector<std::pair<ui_view *, int>> buttons_, radios_;
    std::vector<std::pair<ui_view *, std::vector<std::string>>> combos_;
    std::vector<queue_help_pair> help_table_;
    std::vector<ui_view *> help_views_;
    // Stays Cancel until end sets it, so a loop that stops in another way does not count as OK.
    int result_ = kCancel;
};

// Shows a refusal over the dialog and puts the focus where the user is to correct it.
bool refuse(form &f, const dialog_refusal &r, ui_view *where, int icon = 1)
{
    message_box(f.owner(), RefusalText(r), icon, false);
    if (where)
        f.focus(where);
    return false;
}

std::vector<std::string> recent_names(const CRecentQueueList &recent)
{
    std::vector<std::string> names;
    for (const std::string &n : recent.names()) {
        // Empty slots are unused and names fill the list from the front, so the first empty one
        // ends it.
        if (n.empty())
            break;
        names.push_back(n);
    }
    return names;
}

}  // namespace

// For messages shown when no dialog of this kind owns them; the return value is the answer code of
// the message box.
int QueueMessageBox(const std::string &text, int icon, bool yes_no)
{
    return message_box(nullptr, text, icon, yes_no);
}

// ---- choosing a queue (136) -------------------------------------------------------------------

bool RunOpenQueueDialog(ut_context *tk, CKvxSrvDoc &doc, const CRecentQueueList &recent)
{
    form f(tk, QueueText(32965), 360, 96);
    if (!f)
        return false;
    f.label(12, 14, 90, QueueText(32966));
    const std::vector<std::string> names = recent_names(recent);
    // The newest name comes first and is preselected; with no names the box starts empty and the
    // user types one.
    ui_view *box = f.combo(104, 14, 240, names, names.empty() ? -1 : 0, true);
    f.help({{box, 1021}});
    f.ok_cancel(174, 56);
    // OK is the only button that gets here, so the result need not be looked at. The queue is
    // opened while the dialog is still up, and OK closes it only after OpenQueue succeeds.
    f.on_end = [&](int) {
        const std::string name = f.combo_text(box);
        if (name.empty())
            return refuse(f, dialog_refusal{59415, 0, 0}, box);
        // a queue that fails to open has been reported; the dialog stays for another name
        return doc.OpenQueue(name);
    };
    return f.run(box) == kOk;
}

int RunStartupQueueDialog(ut_context *tk, CKvxSrvDoc &doc, const CRecentQueueList &recent, bool *show_again)
{
    // Returns the code of the button that ended the dialog: 1 for a queue that was opened, 2 for
    // Cancel and 8 for the third button. A window that could not be created counts as Cancel.
    form f(tk, QueueText(33004), 360, 128);
    if (!f)
        return 2;
    f.label(12, 14, 90, QueueText(32966));
    const std::vector<std::string> names = recent_names(recent);
    ui_view *box = f.combo(104, 14, 240, names, names.empty() ? -1 : 0, true);
    ui_view *again = f.check(12, 48, 336, QueueText(33005), *show_again);
    f.help({{box, 1050}, {again, 1052}});
    f.button(84, 88, 80, QueueText(33006), 8);
    f.ok_cancel(174, 88);
    // The check box is stored before the name is tested, so it also reaches the caller with result
    // 8. A Cancel pressed straight away leaves the caller's value alone.
    f.on_end = [&](int result) {
        *show_again = f.checked(again);
        // This button needs no name and opens no queue; the dialog just ends with 8.
        if (result == 8)
            return true;
        const std::string name = f.combo_text(box);
        if (name.empty())
            return refuse(f, dialog_refusal{59415, 0, 0}, box);
        return doc.OpenQueue(name);
    };
    return f.run(box);
}

// ---- job details (142, 147) -----------------------------------------------------------------

void RunJobDetailsDialog(ut_context *tk, const CQueueJob &row, int list_mode)
{
    // Mode 2 shows times 3 and 4 and the repeat interval; the other modes show the state and times
    // 0 to 2.
    const bool scheduled = list_mode == 2;
    // the column shown on each line: title, the row's text
    const std::vector<int> columns = scheduled ? std::vector<int>{0, 1, 2, 3, 8, 9, 10}
                                               : std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7};
    const int line = 24, top = 12;
    // Eight lines give 12 + 8 * 24 + 150 = 354, seven give 330. The 150 at the end hold the
    // message area and the button.
    const int height = top + int(columns.size()) * line + 150;
    form f(tk, QueueText(scheduled ? 32968 : 32967), 480, height);
    if (!f)
        return;
    const int value_width = 330;
    // Width in the dialog's default font, handed to the path shortening; an empty text is 0
    // without asking the toolkit.
    auto measure = [&](const std::string &t) {
        return t.empty() ? 0 : int(uitxma(tk, t.c_str(), int32_t(t.size()), static_cast<ui_font *>(uisfgd(tk)), 0, 0));
    };
    int y = top;
    for (int column : columns) {
        // The titles are numbered from 10001 in column order, so column 4 has title 10005.
        f.label(12, y, 120, QueueText(10001 + uint32_t(column)) + ":");
        // ColumnText returns null for an empty text, and a std::string must not be built from
        // null.
        const char *cell = row.ColumnText(column);
        std::string text = cell ? cell : "";
        // the report and the job's name are paths: shortened in the middle
        if (column == 0 || column == 3)
            text = AbbreviatePathToWidth(text, value_width - 8, measure);
        f.label(136, y, value_width, text);
        y += line;
    }
    const int state = row.values().state;
    if (!scheduled && state == 2)
        f.label(12, y + 4, 456, QueueText(57702));
    if (!scheduled && (state == 3 || state == 4)) {
        // the server's status message, line by line
        int my = y + 4;
        const std::string &message = row.values().status_message;
        // An empty message still gives one empty field, since at may equal the size; at = size + 1
        // then ends the loop. At height 354 the lines start at 208 and stop before 304, so four
        // fit and later ones are not shown.
        for (size_t at = 0; at <= message.size() && my < height - 50;) {
            size_t end = message.find('\n', at);
            if (end == std::string::npos)
                end = message.size();
            f.field(12, my, 456, message.substr(at, end - at), false, false);
            my += 24;
            at = end + 1;
        }
    }
    // One button acts as both default and cancel. There is nothing to choose, so the result of run
    // is ignored.
    ui_view *ok = f.button(388, height - 38, 80, "OK", kOk, true, true);
    f.run(ok);
}

// ---- the schedule (165) -------------------------------------------------------------------

bool RunScheduleDialog(ut_context *tk, schedule_values *values)
{
    // Works on a copy of the values, so a cancelled dialog leaves the caller's schedule as it was.
    CScheduleDlg d;
    d.values = *values;
    d.Load(std::time(nullptr));
    form f(tk, QueueText(32972), 420, 214);
    if (!f)
        return false;
    ui_view *now = f.radio(12, 12, 200, QueueText(32973), d.start_now, 1);
    ui_view *later = f.radio(12, 40, 90, QueueText(32974), !d.start_now, 1);

    CLocaleTimeEdit time_edit;
    CLocaleDateEdit date_edit;
    // The edit hosts live inside the form's content view. Declared after the form, they are
    // destroyed before it, and the form's destructor clears the handlers that refer to them before
    // it closes the window.
    locale_edit_view time_host(tk, f.content, 104, 40, 80, 24);
    // The result code joins a number for the edit and a last digit for the direction: 11291 steps
    // the time up and 11292 steps it down, while the date uses 11321 and 11322.
    ui_view *time_up = f.button(186, 40, 24, "+", 1129 * 10 + 1);
    ui_view *time_down = f.button(212, 40, 24, "-", 1129 * 10 + 2);
    locale_edit_view date_host(tk, f.content, 246, 40, 100, 24);
    ui_view *date_up = f.button(348, 40, 24, "+", 1132 * 10 + 1);
    ui_view *date_down = f.button(374, 40, 24, "-", 1132 * 10 + 2);
    time_edit.Attach(&time_host);
    date_edit.Attach(&date_host);
    time_edit.SetTime(d.hour, d.minute);
    date_edit.SetDate(d.day, d.month, d.year);

    ui_view *once = f.radio(12, 80, 200, QueueText(32975), d.once, 2);
    ui_view *repeat = f.radio(12, 108, 110, QueueText(32976), !d.once, 2);
    ui_view *count = f.field(124, 108, 60, std::to_string(d.count_edit));
    std::vector<std::string> units;
    // A number without a text is left out, so the list has no blank line.
    for (uint32_t n = 59158; n <= 59162; ++n)
        if (std::string t = QueueText(n); !t.empty())
            units.push_back(t);
    ui_view *unit = f.combo(192, 108, 140, units, d.unit_index, false);
    f.help({{now, 1105}, {later, 1106}, {time_host.view(), 1128}, {date_host.view(), 1131}, {once, 1116},
            {repeat, 1117}, {count, 1114}, {unit, 1115}});
    f.ok_cancel(230, 170);

    // These two flags follow the radio buttons, and apply enables the date, time and repeat
    // controls from them.
    bool dated = !d.start_now, repeating = !d.once;
    auto apply = [&] {
        for (ui_view *v : {time_host.view(), time_up, time_down, date_host.view(), date_up, date_down})
            f.enable(v, dated);
        for (ui_view *v : {count, unit})
            f.enable(v, repeating);
        // The hosts are told separately from their views, as they handle events of their own.
        time_host.set_enabled(dated);
        date_host.set_enabled(dated);
    };
    // Needed once before the dialog runs, so that the controls match the loaded values from the
    // start.
    apply();
    f.on_event = [&](ui_view *view, ui_event *e) {
        if (e->word[0] == UIEV_RADIO_CHECKED) {
            // A radio button of the other group matches neither comparison and leaves the flag as
            // it is.
            dated = view == later ? true : view == now ? false : dated;
            repeating = view == repeat ? true : view == once ? false : repeating;
            apply();
            return true;
        }
        // Other events are offered to the time edit first; the date edit sees those that it did
        // not take.
        return time_host.on_event(time_edit, e) || date_host.on_event(date_edit, e);
    };
    f.on_end = [&](int result) {
        // the up-down buttons step their control and keep the dialog open
        if (result != kOk) {
            // 11292 / 10 is 1129, so the time is meant, and 11292 % 10 is 2, so it steps down.
            // Cancel cannot arrive here, which leaves the four stepping buttons as the codes other
            // than kOk.
            if (result / 10 == 1129)
                result % 10 == 1 ? time_edit.StepUp() : time_edit.StepDown();
            else
                result % 10 == 1 ? date_edit.StepUp() : date_edit.StepDown();
            return false;
        }
        const std::time_t started = std::time(nullptr);
        // A text that is no number arrives as -1 and is passed to Accept like any other count.
        d.count_edit = f.number(count);
        d.start_now = f.checked(now);
        d.once = f.checked(once);
        // With nothing selected the index is -1, which becomes the first unit.
        d.unit_index = std::max(0, f.combo_index(unit));
        time_edit.GetTime(&d.hour, &d.minute);
        date_edit.GetDate(&d.day, &d.month, &d.year);
        // Refusal 59442 concerns the start, so the focus goes to the button for a later start; any
        // other refusal points at the repeat count.
        if (dialog_refusal r = d.Accept(started))
            return refuse(f, r, r.number == 59442 ? later : count);
        return true;
    };
    if (f.run(now) != kOk)
        return false;
    *values = d.values;
    return true;
}

// ---- the server's status (135) --------------------------------------------------------------

void RunServerStatusDialog(ut_context *tk, CKvxSrvDoc &doc)
{
    CQueueConnection::server_status s;
    // Without a status there is nothing to show, and no window is opened.
    if (!doc.ServerStatus(&s))
        return;
    const int state = doc.queue_state();
    const uint32_t state_text = state == 1 ? 59156 : state == 2 ? 59153 : state == 3 ? 59154 : 59155;
    // Without administrator rights the same dialog only displays: the fields, the stepping
    // buttons, the cache button and Cancel are disabled, and OK closes it.
    const bool read_only = !doc.administrator();
    form f(tk, QueueText(32969), 420, 300);
    if (!f)
        return;
    int y = 12;
    // Both helpers, this one and number below, draw at y and then move it on, so the order of the
    // calls is the order on screen.
    auto line = [&](uint32_t label, const std::string &value) {
        f.label(12, y, 190, QueueText(label));
        f.label(206, y, 200, value);
        y += 24;
    };
    line(32991, QueueText(state_text));
    line(32992, s.name);
    line(32998, std::to_string(s.third) + ", " + std::to_string(s.fourth) + ", " + std::to_string(s.sixth));
    line(32999, FormatDateTime(s.time));
    auto number = [&](uint32_t label, uint32_t value) {
        f.label(12, y, 190, QueueText(label));
        ui_view *v = f.field(206, y, 80, std::to_string(value));
        f.enable(v, !read_only);
        y += 28;
        return v;
    };
    ui_view *minimum = number(32993, s.minimum);
    ui_view *maximum = number(32994, s.maximum);
    // the engine counts' up-down buttons (1008, 1010): the other count follows one moved past it
    ui_view *steps[4] = {f.button(292, y - 56, 24, "+", 10081), f.button(318, y - 56, 24, "-", 10082),
                         f.button(292, y - 28, 24, "+", 10101), f.button(318, y - 28, 24, "-", 10102)};
    for (ui_view *v : steps)
        f.enable(v, !read_only);
    ui_view *initial = number(32995, s.initial);
    ui_view *cache = number(32996, s.cache_size);
    ui_view *empty = f.button(296, y - 28, 110, QueueText(32997), 1085);
    f.help({{minimum, 1009}, {maximum, 1011}, {initial, 1013}, {cache, 1014}, {empty, 1085}});
    f.enable(empty, !read_only);
    ui_view *ok = f.button(230, y + 14, 80, "OK", kOk, true);
    ui_view *cancel = f.button(320, y + 14, 80, "Cancel", kCancel, false, true);
    f.enable(cancel, !read_only);
    // Declared outside the handler because the accepted values are sent after run has returned.
    int64_t chosen[4] = {};
    f.on_end = [&](int result) {
        if (result == 1085) {
            doc.EmptyServerCache();
            return false;
        }
        // The stepping codes are the ones above 10000: 10081 / 10 = 1008 means the minimum, 10102
        // / 10 = 1010 the maximum, and a last digit of 1 means up.
        if (result > 10000) {
            const bool minimum_moved = result / 10 == 1008;
            const int64_t low = f.number(minimum), high = f.number(maximum);
            // An unreadable field counts as -1, so stepping it up gives 0. The result is then held
            // between 0 for the minimum, or 1 for the maximum, and s.further: a maximum of 1
            // stepped down stays 1.
            int64_t moved = (minimum_moved ? low : high) + (result % 10 == 1 ? 1 : -1);
            moved = std::clamp<int64_t>(moved, minimum_moved ? 0 : 1, int64_t(s.further));
            // The count that was not moved may be -1 from an unreadable field; it is raised to 0
            // before it becomes unsigned.
            uint16_t a = uint16_t(minimum_moved ? moved : std::max<int64_t>(low, 0));
            uint16_t b = uint16_t(minimum_moved ? std::max<int64_t>(high, 0) : moved);
            CoupleEngineCounts(minimum_moved, &a, &b);
            f.set_text(minimum, std::to_string(a));
            f.set_text(maximum, std::to_string(b));
            return false;
        }
        if (read_only)
            return true;
        chosen[0] = f.number(minimum), chosen[1] = f.number(maximum);
        chosen[2] = f.number(initial), chosen[3] = f.number(cache);
        dialog_refusal r = AcceptServerLoad(chosen[0], chosen[1], chosen[2], chosen[3], s.further);
        // Refusal 59414 shows icon 2 and puts the focus on the maximum; other refusals show icon 1
        // and leave the focus alone.
        if (r)
            return refuse(f, r, r.number == 59414 ? maximum : nullptr, r.number == 59414 ? 2 : 1);
        return true;
    };
    // The load is sent only after an accepted OK by an administrator; the read-only path leaves
    // chosen at zeros, which must not reach the server.
    if (f.run(ok) == kOk && !read_only)
        doc.SetServerLoad(uint32_t(chosen[0]), uint32_t(chosen[1]), uint32_t(chosen[2]), uint32_t(chosen[3]));
}

// ---- shutting the server down (139) ----------------------------------------------------------

bool RunShutdownDialog(ut_context *tk, int *wait)
{
    form f(tk, QueueText(32970), 360, 90);
    if (!f)
        return false;
    ui_view *box = f.check(12, 12, 336, QueueText(32971), true);
    f.help({{box, 1026}});
    ui_view *ok = f.ok_cancel(174, 52);
    // The choice is written on OK alone, so after Cancel the caller's value is unchanged. The box
    // starts ticked whatever that value was.
    f.on_end = [&](int) {
        *wait = f.checked(box) ? 1 : 0;
        return true;
    };
    return f.run(ok) == kOk;
}

// ---- the administrator's password (138) --------------------------------------------------

bool RunPasswordDialog(ut_context *tk, CKvxSrvDoc &doc)
{
    form f(tk, QueueText(33000), 340, 140);
    if (!f)
        return false;
    f.label(12, 12, 120, QueueText(33001));
    ui_view *first = f.field(136, 12, 190, "", true);
    f.label(12, 42, 120, QueueText(33002));
    ui_view *fresh = f.field(136, 42, 190, "", true);
    f.label(12, 72, 120, QueueText(33003));
    ui_view *again = f.field(136, 72, 190, "", true);
    f.ok_cancel(156, 106);
    f.on_end = [&](int) {
        const std::string a = f.text(fresh), b = f.text(again);
        // The document gets the old password, the new one and its repetition, and decides whether
        // the dialog may close.
        if (doc.ChangePassword(f.text(first), a, b))
            return true;
        // Two different new passwords send the focus to the first of them; if they agree, it goes
        // to the old password.
        f.focus(a != b ? fresh : first);
        return false;
    };
    return f.run(first) == kOk;
}

// ---- saving a job's output -------------------------------------------------------------------

bool RunSaveOutputDialog(ut_context *tk, std::string *path)
{
    form f(tk, QueueText(57701), 440, 96);
    if (!f)
        return false;
    f.label(12, 14, 80, QueueText(32978));
    ui_view *name = f.field(96, 14, 330, "");
    f.ok_cancel(256, 56);
    f.on_end = [&](int) {
        std::string chosen = f.text(name);
        // An empty name keeps the dialog open without a message.
        if (chosen.empty())
            return false;
        // the folder must exist; a file there is replaced only when the user says so
        const size_t slash = chosen.find_last_of('/');
        // "out.pdf" gives ".", "/out.pdf" gives "/" and "/tmp/out.pdf" gives "/tmp". The case of
        // slash 0 is needed because the part before it would be an empty path.
        const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : chosen.substr(0, slash);
        struct stat st {};
        if (stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
            message_box(f.owner(), QueueText(59426), 1, false);
            return false;
        }
        // Answer 6 is the one that allows replacing the file; any other keeps the dialog open with
        // the name still in the field.
        if (stat(chosen.c_str(), &st) == 0 &&
            message_box(f.owner(), QueueText(33007, chosen), 2, true) != 6)
            return false;
        *path = chosen;
        return true;
    };
    return f.run(name) == kOk;
}

// ---- the preferences sheet ------------------------------------------------------------------

bool RunPreferencesSheet(ut_context *tk, queue_preferences *values, const CRecentQueueList &recent)
{
    // The page edits a copy. A refused OK may already have changed it, but the caller's values are
    // replaced only once an OK has been accepted.
    queue_preferences p = *values;
    form f(tk, QueueText(57699), 460, 400);
    if (!f)
        return false;
    // the queue page
    f.label(12, 8, 200, QueueText(32979));
    ui_view *ask = f.radio(24, 32, 300, QueueText(32982), p.startup_mode == 0, 1);
    ui_view *last = f.radio(24, 56, 300, QueueText(32983), p.startup_mode == 1, 1);
    ui_view *named = f.radio(24, 80, 150, QueueText(32984), p.startup_mode == 2, 1);
    const std::vector<std::string> names = recent_names(recent);
    int at = -1;
    for (size_t i = 0; i < names.size(); ++i)
        if (names[i] == p.initial_name)
            at = int(i);
    ui_view *name = f.combo(180, 80, 200, names, at, true);
    f.label(24, 110, 200, QueueText(32985));
    ui_view *interval = f.field(230, 110, 70, std::to_string(p.polling_interval));
    // the past-jobs page
    f.label(12, 148, 200, QueueText(32980));
    ui_view *all = f.radio(24, 172, 280, QueueText(32986), p.past_mode == 0, 2);
    ui_view *by_days = f.radio(24, 196, 280, QueueText(32987), p.past_mode == 1, 2);
    ui_view *days = f.field(310, 196, 70, std::to_string(p.past_days));
    ui_view *by_count = f.radio(24, 220, 280, QueueText(32988), p.past_mode == 2, 2);
    ui_view *count = f.field(310, 220, 70, std::to_string(p.past_count));
    // the warnings page
    f.label(12, 258, 200, QueueText(32981));
    ui_view *warn_current = f.check(24, 282, 400, QueueText(32989), p.warn_current);
    ui_view *warn_scheduled = f.check(24, 306, 400, QueueText(32990), p.warn_scheduled);
    // The third number lets a field share the topic of the radio button it belongs to: the name
    // uses 1034, the days 1065 and the count 1066.
    f.help({{interval, 1030}, {ask, 1032}, {last, 1033}, {named, 1034}, {name, 1036, 1034}, {all, 1064}, {by_days, 1065},
            {days, 1067, 1065}, {by_count, 1066}, {count, 1068, 1066}, {warn_current, 1054}, {warn_scheduled, 1056}});
    f.ok_cancel(270, 356);
    int startup = p.startup_mode, past = p.past_mode;
    // The name, the days and the count can be edited only while their own radio button is the
    // chosen one.
    auto apply = [&] {
        f.enable(name, startup == 2);
        f.enable(days, past == 1);
        f.enable(count, past == 2);
    };
    apply();
    f.on_event = [&](ui_view *view, ui_event *e) {
        if (e->word[0] != UIEV_RADIO_CHECKED)
            return false;
        // The two groups share this handler; a button of one group leaves the other group's
        // variable unchanged.
        startup = view == ask ? 0 : view == last ? 1 : view == named ? 2 : startup;
        past = view == all ? 0 : view == by_days ? 1 : view == by_count ? 2 : past;
        apply();
        return true;
    };
    f.on_end = [&](int) {
        p.startup_mode = startup;
        p.initial_name = f.combo_text(name);
        // A text that is no whole number becomes -1, which lies outside the ranges tested below.
        p.polling_interval = f.number(interval);
        p.past_mode = past;
        p.past_days = f.number(days);
        p.past_count = f.number(count);
        p.warn_current = f.checked(warn_current);
        p.warn_scheduled = f.checked(warn_scheduled);
        if (dialog_refusal r = AcceptPreferences(p)) {
            // Finds the field to correct. 59416 means the name; otherwise the interval is tested
            // first, then the days, and what remains is the count. An interval of 30 with 0 days
            // puts the focus on the days.
            ui_view *where = r.number == 59416 ? name
                             : !RangeCheck(p.polling_interval, 1, 10000) ? (RangeCheck(p.past_days, 1, 1000) ? days : count)
                                                                          : interval;
            return refuse(f, r, where);
        }
        return true;
    };
    if (f.run(ask) != kOk)
        return false;
    *values = p;
    return true;
}
