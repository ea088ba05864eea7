// The property frame: the General page (report name, destination type and name, report server)
// drawn with toolkit controls, the page's logic deciding what each shows and what is written.
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "ivelmont.h"
#include "kolvane.h"
#include "kolvane_controls.h"
#include "property_frame.h"
#include "property_pages.h"
#include "ut_context.h"
#include "win.h"

namespace {

constexpr int kWidth = 460, kHeight = 196;

// The launcher's control by dispatch id, as the page reads and writes it.
struct runner_properties : page_properties {
    CRunner &runner;
    explicit runner_properties(CRunner &r) : runner(r) {}
    std::string text(int32_t id) const override { return runner.GetText(id); }
    void set_text(int32_t id, const std::string &v) override { runner.SetText(id, v); }
    int32_t number(int32_t id) const override { return runner.GetNumber(id); }
    void set_number(int32_t id, int32_t v) override { runner.SetNumber(id, v, VT_I2); }
};

struct frame_window {
    CRunnerGenPropPage page;
    runner_properties *control = nullptr;
    ut_context *tk = nullptr;
    ui_window *window = nullptr;
    ui_view *report = nullptr, *destination = nullptr, *name_label = nullptr, *name = nullptr, *server = nullptr;
    ui_view *ok = nullptr, *cancel = nullptr, *apply = nullptr;
    std::string label_text;
    std::deque<std::string> labels;   // the labels' texts, which the labels show from
    std::vector<std::string> destinations, servers;
    bool refreshing = false;
    int result = 0;
};

ui_view_attrs placed(int x, int y, int width, int height)
{
    ui_view_attrs v{};
    v.mask = 0x4 | 0x10 | 0x80000000u;
    v.x = int16_t(x);
    v.y = int16_t(y);
    v.width = int16_t(width);
    v.height = int16_t(height);
    v.mask2 = 0x1;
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

ui_view *label(ut_context *tk, ui_view *content, int y, const std::string &text)
{
    ui_view_attrs v = placed(12, y + 3, 170, 20);
    ui_label_attrs a{};
    a.mask = 0x1 | 0x2;
    a.alignment = 1;
    a.label = ui_string{const_cast<char *>(text.c_str()), -1, 0};
    return uilbc(tk, content, &v, &a);
}

std::string field_text(ut_context *tk, ui_view *field)
{
    ui_field_attrs a{};
    a.mask = 0x20;
    if (uifig(tk, field, &a) != 0)
        return {};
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
    a.mask = 0x2 | 0x10;
    if (uiplg(f.tk, f.server, &a) != 0)
        return f.page.server;
    std::string text;
    if (a.valueindex >= 0 && a.valueindex < int(f.servers.size()))
        text = f.servers[size_t(a.valueindex)];
    else if (a.useritem.text)
        text = a.useritem.length >= 0 ? std::string(a.useritem.text, size_t(a.useritem.length)) : a.useritem.text;
    uiplf(f.tk, &a);
    return text;
}

void show_output_fields(frame_window &f)
{
    f.refreshing = true;
    ui_field_attrs value{};
    value.mask = 0x20;
    value.value = ui_string{const_cast<char *>(f.page.output_name.c_str()), int32_t(f.page.output_name.size()), 0};
    uifis(f.tk, f.name, &value);
    ui_view_attrs enabled{};
    enabled.mask = 0x1000;
    enabled.enabled = f.page.OutputNameEnabled() ? 1 : 0;
    uivws(f.tk, f.name, &enabled);
    f.label_text = shown(f.page.OutputLabel());
    ui_label_attrs l{};
    l.mask = 0x2;
    l.label = ui_string{const_cast<char *>(f.label_text.c_str()), -1, 0};
    uilbs(f.tk, f.name_label, &l);
    f.refreshing = false;
}

// Apply: the fields' texts to the page, then the page to the control; a refusal is told and
// the focus goes to the output name.
bool apply(frame_window &f)
{
    const std::string report = field_text(f.tk, f.report);
    if (report != f.page.report_name)
        f.page.TypeReportName(report);
    const std::string server = box_text(f);
    if (server != f.page.server)
        f.page.TypeServer(server);
    const int status = f.page.Apply(*f.control);
    if (status == 0)
        return true;
    std::string text;
    ctl_load_string(status, &text);
    win_message_box(uiwnzSystemWindow(f.window), text.c_str(), "Report Control Properties", 0x10);
    uifst(f.tk, f.name);
    return false;
}

int frame_event(ut_context *, ui_event *event, void *data)
{
    auto &f = *static_cast<frame_window *>(data);
    auto *view = reinterpret_cast<ui_view *>(event->word[1]);
    const uintptr_t code = event->word[0];
    if (code == 0x106D && view == f.destination) {
        ui_poplist_attrs a{};
        a.mask = 0x2;
        uiplg(f.tk, f.destination, &a);
        f.page.PickDestination(a.valueindex);
        if (a.valueindex < 0) {
            ui_poplist_attrs back{};
            back.mask = 0x2;
            back.valueindex = f.page.destination;
            uipls(f.tk, f.destination, &back);
        }
        show_output_fields(f);
        return 1;
    }
    if (code == 0x1069 && view == f.name) {
        if (!f.refreshing)
            f.page.TypeOutputName(field_text(f.tk, f.name));
        return 1;
    }
    if (code == UIEV_BUTTON_PRESSED) {
        if (view == f.apply) {
            apply(f);
        } else if (view == f.ok) {
            if (apply(f)) {
                f.result = 1;
                uiwnzEndModal(f.tk, f.window);
            }
        } else if (view == f.cancel) {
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
    a.mask = 0x1;
    a.callback = frame_event;
    a.user_data = f;
    uivws(tk, view, &a);
    for (ui_view *child = uivwgz(tk, view); child; child = uivwga(tk, child))
        set_callbacks(tk, child, f);
}

ui_view *button(ut_context *tk, ui_view *content, int x, const char *text, bool is_default, bool is_cancel)
{
    ui_view_attrs v = placed(x, kHeight - 38, 88, 26);
    ui_pushb_attrs a{};
    a.mask = 0x1 | 0x2 | 0x4;
    a.label = ui_string{const_cast<char *>(text), -1, 0};
    a.isdefault = is_default ? 1 : 0;
    a.iscancel = is_cancel ? 1 : 0;
    return uipbc(tk, content, &v, &a);
}

ui_view *pop_list(ut_context *tk, ui_view *content, int y, int style, const std::vector<std::string> &items, int value)
{
    std::vector<ui_string> strings;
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

}  // namespace

int RunPropertyFrame(ut_context *tk, CRunner &control)
{
    runner_properties properties(control);
    frame_window f;
    f.control = &properties;
    f.tk = tk;
    f.page.Load(properties);
    f.window = uiwnzCreateDialog(f.tk, "General", kWidth, kHeight);
    if (f.window) {
        ui_view *content = uiwnzContentView(f.window);
        f.labels = {"Report Name :", "Type :", "Tarvex Server :"};
        label(f.tk, content, 14, f.labels[0]);
        {
            ui_view_attrs v = placed(186, 14, 240, 24);
            ui_field_attrs a{};
            a.mask = 0x8 | 0x10 | 0x20;
            a.editable = 1;
            a.maxlen = 127;
            a.value = ui_string{const_cast<char *>(f.page.report_name.c_str()), int32_t(f.page.report_name.size()), 0};
            f.report = uific(f.tk, content, &v, &a);
        }
        label(f.tk, content, 46, f.labels[1]);
        for (int i = 0; i < 8; ++i)
            f.destinations.push_back(CRunnerGenPropPage::DestinationItem(i));
        f.destination = pop_list(f.tk, content, 46, 0, f.destinations, f.page.destination);
        f.label_text = shown(f.page.OutputLabel());
        f.name_label = label(f.tk, content, 78, f.label_text);
        {
            ui_view_attrs v = placed(186, 78, 240, 24);
            ui_field_attrs a{};
            a.mask = 0x8 | 0x10 | 0x20;
            a.editable = 1;
            a.maxlen = 127;
            a.value = ui_string{const_cast<char *>(""), 0, 0};
            f.name = uific(f.tk, content, &v, &a);
        }
        label(f.tk, content, 110, f.labels[2]);
        f.servers = f.page.server_items;
        f.server = pop_list(f.tk, content, 110, 1, f.servers, f.page.server_selection);
        f.ok = button(f.tk, content, kWidth - 3 * 96, "OK", true, false);
        f.cancel = button(f.tk, content, kWidth - 2 * 96, "Cancel", false, true);
        f.apply = button(f.tk, content, kWidth - 96, "Apply", false, false);
        set_callbacks(f.tk, content, &f);
        uiwnzSetCallback(f.window, frame_event, &f);
        show_output_fields(f);
        uivwmt(f.tk, content);
        uifst(f.tk, f.report);
        uiwnru(f.tk, f.window);
        uiwnzCloseWindow(f.tk, f.window);
    }
    f.page.Close();
    return f.result;
}
