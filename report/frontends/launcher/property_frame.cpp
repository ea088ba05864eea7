// The property frame: a tab for each page of the report control, the General page (report
// name, destination type and name, report server) and the pages whose controls are bound to
// the control's properties, drawn with toolkit controls; each page's logic decides what its
// controls show and what is written.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "ivelmont.h"
#include "kolvane.h"
#include "kolvane_controls.h"
#include "kolvane_drawing.h"
#include "property_frame.h"
#include "locale_edit_view.h"
#include "property_pages.h"
#include "schedule_page.h"
#include "ut_context.h"
#include "win.h"
#include "win_dialogs.h"

namespace {

// Shows the control's properties as tabs in one modal window and writes them back on OK or Apply.
// RunPropertyFrame loads the page objects from the control and creates the views of all tabs at
// once; show_page then maps the chosen tab's views and unmaps the others. The callback frame_event
// serves the window and its views and steers by comparing view pointers. Applying copies the views
// into the page objects, which check and write their values: bound pages first, then the schedule,
// then General. The tabs, page_views and help_tables share one index: General, the bound pages,
// the schedule.
constexpr int kWidth = 820, kHeight = 420;
constexpr int kTop = 44;   // the pages start under the row of tabs

// The launcher's control by dispatch id, as the page reads and writes it.
struct runner_properties : page_properties {
    CRunner &runner;
    explicit runner_properties(CRunner &r) : runner(r) {}
    std::string text(int32_t id) const override { return runner.GetText(id); }
    void set_text(int32_t id, const std::string &v) override { runner.SetText(id, v); }
    int32_t number(int32_t id) const override { return runner.GetNumber(id); }
    void set_number(int32_t id, int32_t v) override
    {
        // the enumerations are 16-bit, counts and sizes 32-bit
        const bool enumeration = id == kOutputDestination || id == kReportMode || id == kOnRunSuccess ||
                                 id == kOnRunFailure || id == kOrientation || id == kTraceMode || id == kCallMode;
        // A further 16-bit property has to be added to the test above, or it is sent as VT_I4.
        runner.SetNumber(id, v, enumeration ? VT_I2 : VT_I4);
    }
};

// One shown control of a bound page: its page, its binding and, for a radio button, which.
struct bound_view {
    ui_view *view;
    // An index into frame_window::pages, which leaves General out, so the tab of this page is one
    // higher.
    size_t page;
    // An index into that page's bindings(); it starts from 0 again on each page, so a control is
    // identified by page and binding together.
    size_t binding;
    int button;
};

// The Scheduling Options page: its logic, the time and date edits in their views and the
// controls of the start and the repetition.
struct schedule_tab {
    CRunnerScdPropPage page;
    CLocaleTimeEdit time;
    CLocaleDateEdit date;
    std::unique_ptr<locale_edit_view> time_view, date_view;
    ui_view *immediately = nullptr, *at = nullptr, *no_repeat = nullptr, *every = nullptr, *count = nullptr,
            *unit = nullptr, *time_up = nullptr, *time_down = nullptr, *date_up = nullptr, *date_down = nullptr;
    // pop_list hands the toolkit pointers into these strings, so they are kept as long as the
    // frame.
    std::vector<std::string> units;
    // The count and unit as loaded or last applied; apply_schedule compares the controls with them
    // to notice a change.
    std::string loaded_count;
    int loaded_unit = 0;
};

// The whole state of one open frame. The callbacks hold a pointer to it, and it lives on
// RunPropertyFrame's stack for as long as the modal loop runs.
struct frame_window {
    CRunnerGenPropPage page;
    runner_properties *control = nullptr;
    ut_context *tk = nullptr;
    ui_window *window = nullptr;
    ui_view *report = nullptr, *destination = nullptr, *name_label = nullptr, *name = nullptr, *server = nullptr;
    ui_view *ok = nullptr, *cancel = nullptr, *apply = nullptr;
    ui_view *report_browse = nullptr, *name_browse = nullptr;
    // the bound pages' browse buttons: the button, its page and its id
    struct browse_view {
        ui_view *button, *field;
        size_t page;
        int32_t id;
    };
    std::vector<browse_view> browses;
    bool ready = false;   // the window's views are mapped
    // the help of each tab: its table and the ids of its controls
    std::vector<std::vector<help_id_pair>> help_tables;
    // Filled by name_controls; the help branch of frame_event looks up the id of the view it was
    // asked about here.
    std::vector<std::pair<ui_view *, int32_t>> control_ids;
    std::string label_text;
    // A deque because push_back leaves the strings already in it where they are. In a vector,
    // growth would move short texts and leave labels pointing at freed memory.
    std::deque<std::string> labels;   // the labels' texts, which the labels show from
    std::vector<std::string> destinations, servers;
    // Set while the frame itself writes a field, so that frame_event does not take the change for
    // typing.
    bool refreshing = false;
    // Becomes 1 only when OK was pressed and everything was accepted.
    int result = 0;
    std::vector<std::unique_ptr<CRunnerBoundPage>> pages;   // after the General page
    std::vector<std::vector<ui_view *>> page_views;         // per tab, the General page first
    std::vector<ui_view *> tabs;
    std::vector<bound_view> bound;
    // Growth of the outer vector moves the inner ones, which keeps their strings in place, so
    // pointers given to pop_list stay good.
    std::vector<std::vector<std::string>> list_items;       // the lists' shown items
    size_t current = 0;
    ui_view *backdrop = nullptr;
    int32_t ground = 0;
    schedule_tab schedule;
};

ui_view_attrs placed(int x, int y, int width, int height)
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

// A label's text without its mnemonic mark.
std::string shown(const std::string &text)
{
    std::string out;
    for (char c : text)
        if (c != '&')
            out += c;
    return out;
}

// The label shows from the caller's string, so the text passed must belong to the frame, as
// f.labels and f.label_text do, and not be a temporary.
ui_view *label(ut_context *tk, ui_view *content, int y, const std::string &text)
{
    ui_view_attrs v = placed(12, y + 3, 170, 20);
    ui_label_attrs a{};
    a.mask = UILBA_ALIGNMENT | UILBA_LABEL;
    a.alignment = 1;
    a.label = ui_string{const_cast<char *>(text.c_str()), -1, 0};
    return uilbc(tk, content, &v, &a);
}

std::string field_text(ut_context *tk, ui_view *field)
{
    ui_field_attrs a{};
    a.mask = UIFIA_VALUE;
    if (uifig(tk, field, &a) != 0)
        return {};
    // The text is copied before uifif releases what uifig returned. A negative length means the
    // text ends at its zero byte.
    std::string text = a.value.text ? std::string(a.value.text, a.value.length >= 0 ? size_t(a.value.length)
                                                                                   : std::strlen(a.value.text))
                                    : std::string();
    uifif(tk, &a);
    return text;
}

// The server box's text: the item picked, else what was typed.
std::string box_text(frame_window &f)
{
    ui_poplist_attrs a{};
    a.mask = UIPLA_VALUEINDEX | UIPLA_USERITEM;
    // When the box cannot be read, the page's own server name is returned, so apply sees no
    // difference and types nothing.
    if (uiplg(f.tk, f.server, &a) != 0)
        return f.page.server;
    std::string text;
    // An index outside the list means no item is picked, and the typed text counts instead.
    if (a.valueindex >= 0 && a.valueindex < int(f.servers.size()))
        text = f.servers[size_t(a.valueindex)];
    else if (a.useritem.text)
        text = a.useritem.length >= 0 ? std::string(a.useritem.text, size_t(a.useritem.length)) : a.useritem.text;
    uiplf(f.tk, &a);
    return text;
}

// A field given the text a browse button chose: all of it selected, the caret at its end.
void show_chosen(frame_window &f, ui_view *field, const std::string &text)
{
    // Browse has already stored this text in the page, so it must not come back as something
    // typed.
    f.refreshing = true;
    ui_field_attrs a{};
    a.mask = UIFIA_VALUE | UIFIA_SELECTION;
    a.value = ui_string{const_cast<char *>(text.c_str()), int32_t(text.size()), 0};
    a.fselect = 0;
    a.lselect = -1;
    uifis(f.tk, field, &a);
    f.refreshing = false;
    uifst(f.tk, field);
}

// The system's dialog ran a loop of its own over the frame: the frame is drawn again whole.
void repaint_after_dialog(frame_window &f)
{
    for (ui_view *v = uivwgz(f.tk, uiwnzContentView(f.window)); v; v = uivwga(f.tk, v))
        uivwad(f.tk, v, nullptr);
    if (win_window *system = uiwnzSystemWindow(f.window))
        win_invalidate_rect(system, 0, 0, kWidth, kHeight, WIN_INVALIDATE_ERASE | WIN_INVALIDATE_CHILDREN);
}

// The output name's browse button: shown and enabled for a file or a printer, else hidden
// and disabled with the field reaching to the button's right edge.
void show_output_browse(frame_window &f)
{
    // show_output_fields runs once before the window's views are mapped. Nothing is done then; the
    // first show_page, called after ready is set, comes here again.
    if (!f.name_browse || !f.ready)
        return;
    // show_page calls this for each tab, so without the test of the current tab the button would
    // appear on the other pages too.
    const bool shown = f.page.OutputBrowseShown() && f.current == 0;
    ui_view_attrs a{};
    a.mask = UIVA_ENABLED | UIVA_MASK2;
    a.mask2 = UIVA2_MAPPED;
    a.enabled = f.page.OutputBrowseShown() ? 1 : 0;
    a.mapped = shown ? 1 : 0;
    uivws(f.tk, f.name_browse, &a);
    ui_view_attrs size{};
    size.mask = UIVA_POSITION | UIVA_SIZE;
    size.x = 186;
    size.y = int16_t(kTop + 78);
    // The button spans 434 to 458. With it the field ends at 186 + 240 = 426; without it the width
    // is 272 and the field ends at 458.
    size.width = int16_t(f.page.OutputBrowseShown() ? 240 : 240 + 8 + 24);
    size.height = 24;
    uivws(f.tk, f.name, &size);
}

// Brings the name field, its label and the browse button into line with the page's destination. It
// has to be called after each change of destination, since all three depend on it.
void show_output_fields(frame_window &f)
{
    f.refreshing = true;
    ui_field_attrs value{};
    value.mask = UIFIA_VALUE;
    value.value = ui_string{const_cast<char *>(f.page.output_name.c_str()), int32_t(f.page.output_name.size()), 0};
    uifis(f.tk, f.name, &value);
    ui_view_attrs enabled{};
    enabled.mask = UIVA_ENABLED;
    enabled.enabled = f.page.OutputNameEnabled() ? 1 : 0;
    uivws(f.tk, f.name, &enabled);
    // The text is stored in the frame before the label gets its pointer, because the label goes on
    // showing from it.
    f.label_text = shown(f.page.OutputLabel());
    ui_label_attrs l{};
    l.mask = UILBA_LABEL;
    l.label = ui_string{const_cast<char *>(f.label_text.c_str()), -1, 0};
    uilbs(f.tk, f.name_label, &l);
    f.refreshing = false;
    show_output_browse(f);
}

void show_page(frame_window &f, size_t index);
bool apply_bound_pages(frame_window &f);
void schedule_groups(frame_window &f, bool dated, bool repeating);
bool checked(frame_window &f, ui_view *v);

// Apply: the fields' texts to the page, then the page to the control; a refusal is told and
// the focus goes to the output name.
bool apply(frame_window &f)
{
    // A refusal on a bound page or the schedule stops here, before anything of the General page is
    // written.
    if (!apply_bound_pages(f))
        return false;
    const std::string report = field_text(f.tk, f.report);
    // The page hears of a text only when it differs, so an untouched field is not passed on as
    // typed. The output name is not read here, because frame_event has passed it to the page with
    // each change.
    if (report != f.page.report_name)
        f.page.TypeReportName(report);
    const std::string server = box_text(f);
    if (server != f.page.server)
        f.page.TypeServer(server);
    const int status = f.page.Apply(*f.control);
    // Any other status is also the number of the string that explains it.
    if (status == 0)
        return true;
    std::string text;
    ctl_load_string(status, &text);
    win_message_box(uiwnzSystemWindow(f.window), text.c_str(), "Report Control Properties", 0x10);
    uifst(f.tk, f.name);
    return false;
}

// Returns 1 for an event dealt with here and 0 for the rest. The order of the tests matters: the
// schedule's radio and step buttons are caught before the general radio and button branches, which
// would otherwise end the event without their special handling.
int frame_event(ut_context *, ui_event *event, void *data)
{
    auto &f = *static_cast<frame_window *>(data);
    auto *view = reinterpret_cast<ui_view *>(event->word[1]);
    const uintptr_t code = event->word[0];
    if (code == 0x106D && view == f.destination) {
        ui_poplist_attrs a{};
        a.mask = UIPLA_VALUEINDEX;
        uiplg(f.tk, f.destination, &a);
        f.page.PickDestination(a.valueindex);
        // With no item picked, the list is set back to the destination the page holds, so the two
        // do not drift apart.
        if (a.valueindex < 0) {
            ui_poplist_attrs back{};
            back.mask = UIPLA_VALUEINDEX;
            back.valueindex = f.page.destination;
            uipls(f.tk, f.destination, &back);
        }
        show_output_fields(f);
        return 1;
    }
    // The page learns of the name as it is typed, because switching the destination redraws this
    // field from the page and would otherwise lose the text.
    if (code == 0x1069 && view == f.name) {
        if (!f.refreshing)
            f.page.TypeOutputName(field_text(f.tk, f.name));
        return 1;
    }
    if (code == UIEV_EXPOSE && view == f.backdrop) {
        const ui_string solid{const_cast<char *>("solid"), -1, 0};
        uigrsp(f.tk, &solid);
        uigrst(f.tk, 1);
        uigrsf(f.tk, f.ground);
        // 420 - 44 - 44 = 332 high, the size the backdrop is created with in RunPropertyFrame; the
        // two must change together.
        const ui_rect all{0, 0, int16_t(kWidth), int16_t(kHeight - kTop - 44)};
        uiofrt(f.tk, &all);
        return 1;
    }
    if ((code == UIEV_HELP || code == UIEV_CONTEXT_CLICK) && f.current < f.help_tables.size()) {
        // F1 asks for the control's topic, a right click for the context-menu help, each with
        // the shown page's table
        const std::vector<help_id_pair> &table = f.help_tables[f.current];
        // Stays 0 when the event's view is not among the named controls.
        int32_t id = 0;
        for (const auto &c : f.control_ids)
            if (c.first == view)
                id = c.second;
        win_window *window = view ? uivwzSystemWindow(view) : nullptr;
        // An event without a view, or a view without a system window, is answered for the frame's
        // own window.
        if (!window)
            window = uiwnzSystemWindow(f.window);
        if (code == UIEV_HELP) {
            ShowControlHelp(window, table.data(), id, (win_key_state(16) & 0x8000) != 0);
            event->word[7] = 1;
        } else {
            ShowContextMenuHelp(window, table.data());
        }
        return 1;
    }
    schedule_tab &s = f.schedule;
    // build_schedule_tab makes both edit views together, so testing one is enough. The time edit
    // is offered the event first, and the date edit sees it only if the first did not take it.
    if (s.time_view && (s.time_view->on_event(s.time, event) || s.date_view->on_event(s.date, event)))
        return 1;
    if (code == UIEV_RADIO_CHECKED && (view == s.immediately || view == s.at || view == s.no_repeat || view == s.every)) {
        // The four buttons form two pairs, immediately with at and no_repeat with every; this
        // picks the partner of the one just checked.
        ui_view *other = view == s.immediately ? s.at : view == s.at ? s.immediately : view == s.no_repeat ? s.every
                                                                                                           : s.no_repeat;
        ui_radio_attrs a{};
        a.mask = UIRDA_VALUE;
        a.value = 0;
        uirds(f.tk, other, &a);
        s.page.changed = true;
        // The partner has to be cleared before this line, since the groups are enabled from the
        // state the buttons show now.
        schedule_groups(f, checked(f, s.at), checked(f, s.every));
        return 1;
    }
    if (code == UIEV_BUTTON_PRESSED && (view == s.time_up || view == s.time_down || view == s.date_up ||
                                        view == s.date_down)) {
        if (view == s.time_up)
            s.time.StepUp();
        else if (view == s.time_down)
            s.time.StepDown();
        else if (view == s.date_up)
            s.date.StepUp();
        else
            s.date.StepDown();
        return 1;
    }
    // Buttons belong together when both page and binding agree; comparing the binding alone would
    // also clear groups on other pages that have the same index.
    if (code == UIEV_RADIO_CHECKED) {
        // the other buttons of its group let go
        for (const bound_view &b : f.bound)
            if (b.view == view)
                for (const bound_view &other : f.bound)
                    if (other.page == b.page && other.binding == b.binding && other.view != view) {
                        ui_radio_attrs a{};
                        a.mask = UIRDA_VALUE;
                        a.value = 0;
                        uirds(f.tk, other.view, &a);
                    }
        return 1;
    }
    if (code == UIEV_BUTTON_PRESSED && view && (view == f.report_browse || view == f.name_browse)) {
        // the dialog starts from what the field holds now
        if (view == f.report_browse) {
            // The page otherwise learns of a typed report name only when the frame is applied, so
            // it is told now. The output name needs no such step, as the page follows it while it
            // is typed.
            const std::string typed = field_text(f.tk, f.report);
            if (typed != f.page.report_name)
                f.page.TypeReportName(typed);
            if (f.page.Browse(1702))
                show_chosen(f, f.report, f.page.report_name);
        } else if (f.page.Browse(1705)) {
            show_chosen(f, f.name, f.page.output_name);
        }
        repaint_after_dialog(f);
        return 1;
    }
    if (code == UIEV_BUTTON_PRESSED)
        for (const frame_window::browse_view &b : f.browses)
            if (b.button == view) {
                CRunnerBoundPage &page = *f.pages[b.page];
                const browse_button *row = FindBrowseButton(b.id);
                // Handing over the field's text first lets the dialog start from it, and keeps the
                // typing in the page if nothing is chosen. The row exists, because
                // build_bound_pages looked up the same id before adding the button.
                page.Type(row->field, field_text(f.tk, b.field));
                if (page.Browse(b.id))
                    show_chosen(f, b.field, page.Text(row->field));
                repaint_after_dialog(f);
                return 1;
            }
    if (code == UIEV_BUTTON_PRESSED) {
        // The position of the pressed tab is the page index itself, as both lists are built in the
        // same order.
        for (size_t t = 0; t < f.tabs.size(); ++t)
            if (view == f.tabs[t]) {
                show_page(f, t);
                return 1;
            }
        if (view == f.apply) {
            apply(f);
        } else if (view == f.ok) {
            // A refusal leaves the frame open, with the message shown and the typed values still
            // in the views.
            if (apply(f)) {
                f.result = 1;
                uiwnzEndModal(f.tk, f.window);
            }
        } else if (view == f.cancel) {
            // Ends the loop without applying; what an earlier Apply wrote to the control remains,
            // and the result is still 0.
            uiwnzEndModal(f.tk, f.window);
        } else {
            return 0;
        }
        return 1;
    }
    if (code == UIEV_WIN_CLOSED) {
        uiwnzEndModal(f.tk, f.window);
        return 1;
    }
    return 0;
}

void set_callbacks(ut_context *tk, ui_view *view, frame_window *f)
{
    ui_view_attrs a{};
    a.mask = UIVA_CALLBACK;
    a.callback = frame_event;
    a.user_data = f;
    uivws(tk, view, &a);
    for (ui_view *child = uivwgz(tk, view); child; child = uivwga(tk, child))
        set_callbacks(tk, child, f);
}

ui_view *button(ut_context *tk, ui_view *content, int x, const char *text, bool is_default, bool is_cancel)
{
    // The row starts at 420 - 38 = 382, below the backdrop, which ends at 44 + 332 = 376, so these
    // buttons are clear of the pages.
    ui_view_attrs v = placed(x, kHeight - 38, 88, 26);
    ui_pushb_attrs a{};
    a.mask = UIPBA_LABEL | UIPBA_ISDEFAULT | UIPBA_ISCANCEL;
    a.label = ui_string{const_cast<char *>(text), -1, 0};
    a.isdefault = is_default ? 1 : 0;
    a.iscancel = is_cancel ? 1 : 0;
    return uipbc(tk, content, &v, &a);
}

// Style 0 is used for plain lists, style 1 for boxes that also take typed text; a value of -1
// stands for no item. Position and width suit the General page, and the other pages move the list
// afterwards.
ui_view *pop_list(ut_context *tk, ui_view *content, int y, int style, const std::vector<std::string> &items, int value)
{
    std::vector<ui_string> strings;
    // These entries only point at the characters in items, so callers pass a list that the frame
    // keeps, never a local one.
    for (const std::string &s : items)
        strings.push_back(ui_string{const_cast<char *>(s.c_str()), int32_t(s.size()), 0});
    ui_view_attrs v = placed(186, y, 240, 24);
    ui_poplist_attrs a{};
    a.mask = 0x1 | 0x2 | 0x4 | (style == 1 ? 0x8u : 0u);
    a.itemcnt = int32_t(strings.size());
    a.items = strings.data();
    a.valueindex = value;
    a.style = style;
    a.editable = 1;
    return uiplc(tk, content, &v, &a);
}

// A label's text kept by the frame, for the label shows from it.
const char *kept(frame_window &f, const std::string &text)
{
    f.labels.push_back(shown(text));
    return f.labels.back().c_str();
}

ui_view *radio(frame_window &f, ui_view *content, int x, int y, int width, const std::string &text, bool on)
{
    ui_view_attrs v = placed(x, y, width, 22);
    ui_radio_attrs a{};
    a.mask = UIRDA_LABEL | UIRDA_VALUE;
    a.label = ui_string{const_cast<char *>(kept(f, text)), -1, 0};
    a.value = on ? 1 : 0;
    return uirdc(f.tk, content, &v, &a);
}

ui_view *small_button(frame_window &f, ui_view *content, int x, int y, const char *text)
{
    ui_view_attrs v = placed(x, y, 24, 24);
    ui_pushb_attrs a{};
    a.mask = UIPBA_LABEL;
    a.label = ui_string{const_cast<char *>(text), -1, 0};
    return uipbc(f.tk, content, &v, &a);
}

// Enables the start time and date controls when dated, and the count and unit when repeating. Both
// edit views must exist before the call, since they are used without a test.
void schedule_groups(frame_window &f, bool dated, bool repeating)
{
    schedule_tab &s = f.schedule;
    auto enable = [&](ui_view *v, bool on) {
        ui_view_attrs a{};
        a.mask = UIVA_ENABLED;
        a.enabled = on ? 1 : 0;
        uivws(f.tk, v, &a);
    };
    for (ui_view *v : {s.time_up, s.time_down, s.date_up, s.date_down, s.time_view->view(), s.date_view->view()})
        enable(v, dated);
    // The edit views also keep an enabled state of their own, apart from the toolkit view's, and
    // both are set.
    s.time_view->set_enabled(dated);
    s.date_view->set_enabled(dated);
    for (ui_view *v : {s.count, s.unit})
        enable(v, repeating);
}

bool checked(frame_window &f, ui_view *v)
{
    ui_radio_attrs a{};
    a.mask = UIRDA_VALUE;
    // A button that cannot be read counts as not checked.
    return uirdg(f.tk, v, &a) == 0 && a.value != 0;
}

// The Scheduling Options page, loaded from JobSchedule: a text it cannot read checks no start
// and no repeat button and leaves both groups off until the user chooses.
void build_schedule_tab(frame_window &f, ui_view *content)
{
    schedule_tab &s = f.schedule;
    int count = 1, unit = 1;
    const std::string text = f.control->text(kJobSchedule);
    s.page.Load(text, &count, &unit);
    // Text that is present and yet leaves the page at an immediate start is taken as not
    // understood. An empty text is no such case: the buttons then simply follow the page.
    const bool unread = !text.empty() && s.page.start_immediately;
    std::vector<ui_view *> views;
    const int y = kTop + 8;
    s.immediately = radio(f, content, 12, y, 200, "&Immediately", !unread && s.page.start_immediately);
    s.at = radio(f, content, 12, y + 30, 60, "A&t", !unread && !s.page.start_immediately);
    s.time_view = std::make_unique<locale_edit_view>(f.tk, content, 80, y + 30, 90, 24);
    s.time_up = small_button(f, content, 172, y + 30, "+");
    s.time_down = small_button(f, content, 198, y + 30, "-");
    s.date_view = std::make_unique<locale_edit_view>(f.tk, content, 236, y + 30, 110, 24);
    s.date_up = small_button(f, content, 348, y + 30, "+");
    s.date_down = small_button(f, content, 374, y + 30, "-");
    s.no_repeat = radio(f, content, 12, y + 72, 200, "Do &not repeat", !unread && s.page.repeat_unit < 0);
    s.every = radio(f, content, 12, y + 102, 60, "&Every", !unread && s.page.repeat_unit >= 0);
    {
        ui_view_attrs v = placed(80, y + 102, 60, 24);
        ui_field_attrs a{};
        // The text is kept in the tab for two uses: the field is filled from it, and
        // apply_schedule compares with it.
        s.loaded_count = std::to_string(count);
        a.mask = UIFIA_EDITABLE | UIFIA_MAXLEN | UIFIA_VALUE;
        a.editable = 1;
        a.maxlen = 6;
        a.value = ui_string{const_cast<char *>(s.loaded_count.c_str()), int32_t(s.loaded_count.size()), 0};
        s.count = uific(f.tk, content, &v, &a);
    }
    // The position in the list is the unit number passed to the page, so the five strings 609 to
    // 613 stand for units 0 to 4 and their order must not change.
    for (int32_t id = 609; id <= 613; ++id) {
        std::string t;
        ctl_load_string(id, &t);
        s.units.push_back(t);
    }
    s.loaded_unit = unit;
    s.unit = pop_list(f.tk, content, y + 102, 0, s.units, unit);
    // pop_list places its list at 186 with a width of 240; here it has to stand right behind the
    // count field.
    ui_view_attrs move = placed(146, y + 102, 160, 24);
    uivws(f.tk, s.unit, &move);
    s.time.Attach(s.time_view.get());
    s.date.Attach(s.date_view.get());
    const schedule_moment now = schedule_now();
    // With an immediate start the edits show the present moment, so a user who switches to "At"
    // begins from now.
    const schedule_moment &shown = s.page.start_immediately ? now : s.page.start;
    s.time.SetTime(shown.hour, shown.minute);
    s.date.SetDate(shown.day, shown.month, shown.year);
    // Setting the values above is not an edit by the user, so the marks are cleared once the edits
    // are filled.
    s.time.ClearModified();
    s.date.ClearModified();
    for (ui_view *v : {s.immediately, s.at, s.time_view->view(), s.time_up, s.time_down, s.date_view->view(), s.date_up,
                       s.date_down, s.no_repeat, s.every, s.count, s.unit})
        views.push_back(v);
    // This must stay the last entry of page_views, because apply_schedule finds its own tab at
    // size() - 1.
    f.page_views.push_back(views);
    schedule_groups(f, !unread && !s.page.start_immediately, !unread && s.page.repeat_unit >= 0);
    if (unread) {
        // neither group until the user picks
        for (ui_view *v : {s.immediately, s.at, s.no_repeat, s.every}) {
            ui_radio_attrs a{};
            a.mask = UIRDA_VALUE;
            a.value = 0;
            uirds(f.tk, v, &a);
        }
    }
}

// The schedule page's apply: JobSchedule written when the schedule changed; false after a
// refusal, which shows the page.
bool apply_schedule(frame_window &f)
{
    schedule_tab &s = f.schedule;
    const std::string count_text = field_text(f.tk, s.count);
    ui_poplist_attrs u{};
    u.mask = UIPLA_VALUEINDEX;
    // If the list cannot be read or has nothing picked, the loaded unit stands, which counts as no
    // change.
    const int unit = uiplg(f.tk, s.unit, &u) == 0 && u.valueindex >= 0 ? u.valueindex : s.loaded_unit;
    // Only the count and unit are compared here; the radio buttons set the changed mark in
    // frame_event when they are checked.
    if (count_text != s.loaded_count || unit != s.loaded_unit)
        s.page.changed = true;
    int count = 0;
    // At most six digits are let through, so atoi gets 999999 at the largest and cannot overflow.
    // Empty text or something like "12a" leaves the count at 0.
    if (!count_text.empty() && count_text.size() <= 6 && count_text.find_first_not_of("0123456789") == std::string::npos)
        count = std::atoi(count_text.c_str());
    std::string written;
    const int status = s.page.Apply(checked(f, s.immediately), checked(f, s.every), count, unit, s.time, s.date,
                                    schedule_now(), &written);
    if (status == 0) {
        // An empty result means there is nothing to write, and JobSchedule keeps its value.
        if (!written.empty())
            f.control->set_text(kJobSchedule, written);
        // The next Apply is to compare with what has just been accepted, not with what was loaded
        // when the frame opened.
        s.loaded_count = count_text;
        s.loaded_unit = unit;
        return true;
    }
    show_page(f, f.page_views.size() - 1);
    std::string text = LauncherText(61715);
    if (const size_t at = text.find("%1"); at != std::string::npos)
        text.replace(at, 2, "1");
    if (const size_t at = text.find("%2"); at != std::string::npos)
        text.replace(at, 2, "999");
    // The status 4556 is about the start, so its own string replaces the message on the allowed
    // count, 1 to 999, and the focus goes to the start button instead of the count.
    if (status == 4556)
        ctl_load_string(4556, &text);
    win_message_box(uiwnzSystemWindow(f.window), text.c_str(), "Report Control Properties", 0x10);
    uifst(f.tk, status == 4556 ? s.at : s.count);
    return false;
}

// The bound pages' controls, one row each (a radio group a row per button), hidden until
// their tab is chosen; and the row of tabs.
void build_bound_pages(frame_window &f, ui_view *content)
{
    // The order here fixes the order of the tabs, their captions and their help tables; the page
    // at index p belongs to tab p + 1.
    f.pages.push_back(std::make_unique<CRunnerDatPropPage>());
    f.pages.push_back(std::make_unique<CRunnerOutPropPage>());
    f.pages.push_back(std::make_unique<CRunnerParPropPage>());
    f.pages.push_back(std::make_unique<CRunnerRunPropPage>());
    f.pages.push_back(std::make_unique<CRunnerDebPropPage>());
    f.pages.push_back(std::make_unique<CRunnerSrvPropPage>());
    for (size_t p = 0; p < f.pages.size(); ++p) {
        CRunnerBoundPage &page = *f.pages[p];
        // The views below take their first values from the page, so it is loaded before they are
        // made.
        page.Load(*f.control);
        std::vector<ui_view *> views;
        int y = kTop + 8;
        // Enters a control in two lists: views, by which show_page shows and hides it, and
        // f.bound, from which apply_bound_pages reads it back. Labels and browse buttons hold no
        // value and go into views only.
        auto remember = [&](ui_view *v, size_t binding, int button) {
            views.push_back(v);
            f.bound.push_back({v, p, binding, button});
        };
        for (size_t b = 0; b < page.bindings().size(); ++b) {
            const page_binding &bind = page.bindings()[b];
            // A hidden binding gets no view and no entry in f.bound, so applying never replaces
            // its value with something read from the screen.
            if (bind.hidden)
                continue;
            if (bind.kind == 'R' || bind.kind == 'X') {
                // A radio group takes one row for each label, a check box a single one.
                const int count = bind.kind == 'R' ? int(bind.labels.size()) : 1;
                for (int i = 0; i < count; ++i) {
                    ui_view_attrs v = placed(12, y, kWidth - 24, 22);
                    if (bind.kind == 'R') {
                        ui_radio_attrs a{};
                        a.mask = UIRDA_LABEL | UIRDA_VALUE;
                        a.label = ui_string{const_cast<char *>(kept(f, bind.labels[size_t(i)])), -1, 0};
                        a.value = page.Index(bind.id) == i ? 1 : 0;
                        remember(uirdc(f.tk, content, &v, &a), b, i);
                    } else {
                        ui_checkbox_attrs a{};
                        a.mask = UICBA_LABEL | UICBA_VALUE;
                        a.label = ui_string{const_cast<char *>(kept(f, bind.labels[0])), -1, 0};
                        a.value = page.Index(bind.id) ? 1 : 0;
                        remember(uicbc(f.tk, content, &v, &a), b, 0);
                    }
                    y += 24;
                }
                continue;
            }
            {
                ui_view_attrs v = placed(12, y + 3, 220, 20);
                ui_label_attrs a{};
                a.mask = UILBA_ALIGNMENT | UILBA_LABEL;
                a.alignment = 1;
                a.label = ui_string{const_cast<char *>(kept(f, bind.labels[0])), -1, 0};
                views.push_back(uilbc(f.tk, content, &v, &a));
            }
            if (bind.kind == 'E') {
                ui_view_attrs v = placed(236, y, 340, 24);
                ui_field_attrs a{};
                const bool secret = bind.dispid == kDatabasePassword;
                a.mask = 0x8 | 0x10 | 0x20 | (secret ? 0x100u : 0u);
                a.editable = 1;
                // A binding without a limit of its own gets 1024.
                a.maxlen = bind.max_length > 0 ? bind.max_length : 1024;
                a.secure = secret ? 1 : 0;
                const std::string &text = page.Text(bind.id);
                a.value = ui_string{const_cast<char *>(text.c_str()), int32_t(text.size()), 0};
                ui_view *field = uific(f.tk, content, &v, &a);
                remember(field, b, 0);
                // The browse button is added to the edit whose id its table row names. The result
                // of the lookup is used untested, so each of these four ids must have a row.
                for (int32_t button : {1727, 1709, 1707, 1711})
                    if (FindBrowseButton(button)->field == bind.id) {
                        ui_view *browse = small_button(f, content, 236 + 340 + 8, y, "...");
                        views.push_back(browse);
                        f.browses.push_back({browse, field, p, button});
                    }
            } else {
                // a list shows "index - name"; a box offers its items and holds the text
                std::vector<std::string> items;
                int index = -1;
                for (size_t i = 0; i < bind.items.size(); ++i) {
                    if (bind.kind == 'L') {
                        char item[160];
                        std::snprintf(item, sizeof item, "%d - %s", int(i), bind.items[i].c_str());
                        items.push_back(item);
                    } else {
                        items.push_back(bind.items[i]);
                    }
                    // A list is matched by number and a box by text; with no match the index stays
                    // -1 and nothing is picked.
                    if ((bind.kind == 'L' && int(i) == page.Index(bind.id)) ||
                        (bind.kind == 'C' && bind.items[i] == page.Text(bind.id)))
                        index = int(i);
                }
                f.list_items.push_back(items);
                // The copy kept in the frame is passed, since the local items are gone at the end
                // of this block while the list still points at its strings.
                ui_view *box = pop_list(f.tk, content, y, bind.kind == 'C' ? 1 : 0, f.list_items.back(), index);
                ui_view_attrs move = placed(236, y, 340, 24);
                uivws(f.tk, box, &move);
                // A text that is not among the offered items is put in as typed text; otherwise
                // the box would come up empty and applying would write that.
                if (bind.kind == 'C' && index < 0 && !page.Text(bind.id).empty()) {
                    ui_poplist_attrs typed{};
                    typed.mask = UIPLA_USERITEM;
                    typed.useritem = ui_string{const_cast<char *>(page.Text(bind.id).c_str()), -1, 0};
                    uipls(f.tk, box, &typed);
                }
                remember(box, b, 0);
            }
            y += 30;
        }
        f.page_views.push_back(views);
    }
    // the tabs: General, then the bound pages
    build_schedule_tab(f, content);
    std::vector<std::string> captions{"General"};
    for (auto &page : f.pages)
        captions.push_back(page->caption);
    std::string scheduling;
    ctl_load_string(90, &scheduling);
    captions.push_back(scheduling);
    int x = 8;
    for (const std::string &caption : captions) {
        // Six units for each character and 12 for the edges: "General" is 7 * 6 + 12 = 54 wide, so
        // the next tab starts at 8 + 54 + 2 = 64.
        const int width = int(caption.size()) * 6 + 12;
        ui_view_attrs v = placed(x, 8, width, 26);
        ui_pushb_attrs a{};
        a.mask = UIPBA_LABEL;
        a.label = ui_string{const_cast<char *>(kept(f, caption)), -1, 0};
        f.tabs.push_back(uipbc(f.tk, content, &v, &a));
        x += width + 2;
    }
}

// Makes one tab the shown one; an index past the last page changes nothing.
void show_page(frame_window &f, size_t index)
{
    if (index >= f.page_views.size())
        return;
    // Set before show_output_browse is called below, which reads it.
    f.current = index;
    for (size_t p = 0; p < f.page_views.size(); ++p)
        for (ui_view *v : f.page_views[p]) {
            ui_view_attrs a{};
            a.mask = UIVA_MASK2;
            a.mask2 = UIVA2_MAPPED;
            a.mapped = p == index ? 1 : 0;
            uivws(f.tk, v, &a);
        }
    // The loop has mapped all of General's views, the output browse button among them, when that
    // tab is chosen; this hides the button again if the destination has no use for it.
    show_output_browse(f);
    // what the hidden page drew goes with it
    uivwad(f.tk, f.backdrop, nullptr);
    // With six bound pages, index 0 is General, 1 to 6 take the page's caption, and 7 is the
    // schedule, whose title is string 90 like its tab.
    std::string title = index == 0 ? std::string("General")
                        : index <= f.pages.size() ? f.pages[index - 1]->caption
                                                  : [] {
                                                        std::string t;
                                                        ctl_load_string(90, &t);
                                                        return t;
                                                    }();
    win_set_text(uiwnzSystemWindow(f.window), ("Report Control Properties - " + title).c_str());
}

// The bound pages' controls into their pages, then each page applied: a refusal shows its
// page with the focus in the field and writes nothing of that page.
bool apply_bound_pages(frame_window &f)
{
    // The views of all the pages are gathered before any page is applied, so the page objects hold
    // everything typed even when one of them refuses.
    for (const bound_view &b : f.bound) {
        CRunnerBoundPage &page = *f.pages[b.page];
        const page_binding &bind = page.bindings()[b.binding];
        switch (bind.kind) {
        case 'E':
            page.Type(bind.id, field_text(f.tk, b.view));
            break;
        case 'X': case 'R': {
            const bool on = [&] {
                if (bind.kind == 'X') {
                    ui_checkbox_attrs a{};
                    a.mask = UICBA_VALUE;
                    return uicbg(f.tk, b.view, &a) == 0 && a.value != 0;
                }
                ui_radio_attrs a{};
                a.mask = UIRDA_VALUE;
                return uirdg(f.tk, b.view, &a) == 0 && a.value != 0;
            }();
            // A check box reports both states, but of a radio group only the checked button does;
            // an unchecked one would otherwise replace the choice with its own number.
            if (bind.kind == 'X')
                page.Pick(bind.id, on ? 1 : 0);
            else if (on)
                page.Pick(bind.id, b.button);
            break;
        }
        case 'L': case 'C': {
            ui_poplist_attrs a{};
            a.mask = 0x2 | (bind.kind == 'C' ? 0x10u : 0u);
            // A list that cannot be read leaves the page's value as it is.
            if (uiplg(f.tk, b.view, &a) != 0)
                break;
            if (bind.kind == 'L') {
                // With nothing picked, the page keeps its index, which may be one the list has no
                // item for.
                if (a.valueindex >= 0)
                    page.Pick(bind.id, a.valueindex);
            } else if (a.valueindex >= 0 && a.valueindex < int(bind.items.size())) {
                page.Type(bind.id, bind.items[size_t(a.valueindex)]);
            } else {
                page.Type(bind.id, a.useritem.text ? (a.useritem.length >= 0
                                                          ? std::string(a.useritem.text, size_t(a.useritem.length))
                                                          : std::string(a.useritem.text))
                                                   : std::string());
            }
            // Released only after the typed text has been copied into the page.
            uiplf(f.tk, &a);
            break;
        }
        }
    }
    // The pages are applied one after another and the first refusal ends the loop. The pages
    // before it have been applied by then; those after it and the schedule have not.
    for (size_t p = 0; p < f.pages.size(); ++p) {
        int32_t bad = 0;
        if (f.pages[p]->Apply(*f.control, &bad) == 0)
            continue;
        show_page(f, p + 1);
        const page_binding *bind = nullptr;
        for (const page_binding &b : f.pages[p]->bindings())
            if (b.id == bad)
                bind = &b;
        // This message serves for whole-number fields and for an id without a binding; other
        // fields get the one that names the longest text allowed.
        std::string text = LauncherText(61712);
        if (bind && !bind->whole_number) {
            text = LauncherText(61719);
            if (const size_t at = text.find("%1"); at != std::string::npos)
                text.replace(at, 2, std::to_string(bind->max_length));
        }
        win_message_box(uiwnzSystemWindow(f.window), text.c_str(), "Report Control Properties", 0x30);
        for (const bound_view &b : f.bound)
            if (b.page == p && f.pages[p]->bindings()[b.binding].id == bad)
                uifst(f.tk, b.view);
        return false;
    }
    // Reached only when each bound page accepted its values.
    return apply_schedule(f);
}

// Each control's id, which the help engine finds it by, and each tab's help table.
void name_controls(frame_window &f)
{
    auto name = [&](ui_view *view, int32_t id) {
        if (!view)
            return;
        // A view is listed for help even if it has no system window; the id on the window is set
        // only where there is one.
        f.control_ids.push_back({view, id});
        if (win_window *window = uivwzSystemWindow(view))
            win_set_dialog_item_id(window, id);
    };
    name(f.report, 1701);
    name(f.report_browse, 1702);
    name(f.destination, 1713);
    name(f.name, 1714);
    name(f.name_browse, 1705);
    name(f.server, 1706);
    // A radio button gets its group's id plus its own position, so the third button has the id
    // plus 2, and the ids behind a group's must be kept free for it. Other controls have button 0
    // and use the plain id.
    for (const bound_view &b : f.bound)
        name(b.view, f.pages[b.page]->bindings()[b.binding].id + b.button);
    for (const frame_window::browse_view &b : f.browses)
        name(b.button, b.id);
    schedule_tab &s = f.schedule;
    name(s.immediately, 1781);
    name(s.at, 1782);
    name(s.time_view ? s.time_view->view() : nullptr, 1783);
    // The up and down buttons of one edit share an id, and with it the same help.
    name(s.time_up, 1789);
    name(s.time_down, 1789);
    name(s.date_view ? s.date_view->view() : nullptr, 1784);
    name(s.date_up, 1790);
    name(s.date_down, 1790);
    name(s.no_repeat, 1785);
    name(s.every, 1786);
    name(s.count, 1787);
    name(s.unit, 1788);
    // The tables are added in tab order, since frame_event picks one by the current tab.
    f.help_tables.push_back(PageHelpTable(52));
    for (auto &page : f.pages)
        f.help_tables.push_back(page->help_table());
    f.help_tables.push_back(PageHelpTable(61));
}

}  // namespace

// Runs the frame on the caller's toolkit context and returns 1 after an accepted OK, else 0, also
// when the window could not be made. Values written with Apply before a Cancel are not reflected
// in the result.
int RunPropertyFrame(ut_context *tk, CRunner &control)
{
    // Declared before the frame, which keeps a pointer to it, so it is destroyed after the frame.
    runner_properties properties(control);
    frame_window f;
    f.control = &properties;
    f.tk = tk;
    f.page.Load(properties);
    f.window = uiwnzCreateDialog(f.tk, "Report Control Properties", kWidth, kHeight);
    if (f.window) {
        ui_view *content = uiwnzContentView(f.window);
        {
            // under the pages, the ground that shows where a hidden page's controls were
            ui_view_attrs v = placed(0, kTop, kWidth, kHeight - kTop - 44);
            ui_drawn_attrs a{};
            f.backdrop = uidnc(f.tk, content, &v, &a);
            f.ground = uiwsfc(f.tk, 0xC0C0, 0xC0C0, 0xC0C0);
        }
        // Assigned as a whole, which replaces the strings, so it has to come before any label is
        // given a pointer into the deque.
        f.labels = {"Report Name :", "Type :", "Tarvex Server :"};
        label(f.tk, content, kTop + 14, f.labels[0]);
        {
            ui_view_attrs v = placed(186, kTop + 14, 240, 24);
            ui_field_attrs a{};
            a.mask = UIFIA_EDITABLE | UIFIA_MAXLEN | UIFIA_VALUE;
            a.editable = 1;
            a.maxlen = 127;
            a.value = ui_string{const_cast<char *>(f.page.report_name.c_str()), int32_t(f.page.report_name.size()), 0};
            f.report = uific(f.tk, content, &v, &a);
        }
        f.report_browse = small_button(f, content, 186 + 240 + 8, kTop + 14, "...");
        label(f.tk, content, kTop + 46, f.labels[1]);
        // The items stand at the index that PickDestination later gets back from the list.
        for (int i = 0; i < 8; ++i)
            f.destinations.push_back(CRunnerGenPropPage::DestinationItem(i));
        f.destination = pop_list(f.tk, content, kTop + 46, 0, f.destinations, f.page.destination);
        f.label_text = shown(f.page.OutputLabel());
        f.name_label = label(f.tk, content, kTop + 78, f.label_text);
        {
            ui_view_attrs v = placed(186, kTop + 78, 240, 24);
            ui_field_attrs a{};
            a.mask = UIFIA_EDITABLE | UIFIA_MAXLEN | UIFIA_VALUE;
            a.editable = 1;
            a.maxlen = 127;
            a.value = ui_string{const_cast<char *>(""), 0, 0};
            f.name = uific(f.tk, content, &v, &a);
        }
        f.name_browse = small_button(f, content, 186 + 240 + 8, kTop + 78, "...");
        ui_view *server_label = label(f.tk, content, kTop + 110, f.labels[2]);
        // The frame's copy serves both the list, which points at its strings, and box_text, which
        // turns the picked index back into a name.
        f.servers = f.page.server_items;
        f.server = pop_list(f.tk, content, kTop + 110, 1, f.servers, f.page.server_selection);
        (void)server_label;
        f.page_views.emplace_back();
        // Everything made so far except the backdrop belongs to General, so this has to run before
        // the other tabs' views are added. OK, Cancel and Apply are made later and enter no page,
        // which keeps them shown on each tab.
        for (ui_view *child = uivwgz(f.tk, content); child; child = uivwga(tk, child))
            if (child != f.backdrop)
                f.page_views[0].push_back(child);
        build_bound_pages(f, content);
        f.ok = button(f.tk, content, kWidth - 3 * 96, "OK", true, false);
        f.cancel = button(f.tk, content, kWidth - 2 * 96, "Cancel", false, true);
        f.apply = button(f.tk, content, kWidth - 96, "Apply", false, false);
        // This and the callbacks come after the last view is made; a control created later would
        // have neither id nor events.
        name_controls(f);
        set_callbacks(f.tk, content, &f);
        uiwnzSetCallback(f.window, frame_event, &f);
        show_output_fields(f);
        uivwmt(f.tk, content);
        f.ready = true;
        // mapping the tree showed every page: only the first stays
        show_page(f, 0);
        uifst(f.tk, f.report);
        uiwnru(f.tk, f.window);
        uiwnzCloseWindow(f.tk, f.window);
    }
    // The pages are closed whether or not the window was made, since the General page was loaded
    // in either case.
    f.page.Close();
    for (auto &page : f.pages)
        page->Close();
    return f.result;
}
