// The runtime's own alert box: the resource window "rwbhre" with the message's lines in its
// text area (view 1236), the kind's icon (view 1234) and up to three push buttons labelled
// with message texts (views 101, 103, 104; 102 asks for the message's help). The window
// comes from the runtime user interface (run_context::dialogs), which also lays it out
// again once buttons are taken out of its layout tree.
#include <algorithm>
#include <string>
#include <vector>

#include "dialog_items.h"
#include "kolvane.h"
#include "kolvane_controls.h"
#include "kolvane_drawing.h"
#include "kolvane_misc.h"
#include "runctl.h"

namespace {

// Shows a message in a modal window and hands back the button chosen. The run function loads the
// window, has it laid out, installs the event callback and blocks until the modal loop ends.
// Layout and callback share one alert record, which lives in the run function's frame, so the
// window must be closed before that function returns. Measuring and drawing use the same line
// splitter, font lookup and line height, which keeps the drawn text within the size computed for
// it.
ut_context *toolkit(run_context *rc) { return static_cast<ut_context *>(rc->store_context); }

ui_view *view_numbered(run_context *rc, ui_view *root, int32_t number)
{
    // Null also stands for a missing dialog service, so callers test the view before using it.
    return rc->dialogs && rc->dialogs->item_by_number ? rc->dialogs->item_by_number(rc, root, number) : nullptr;
}

// The lines of a text: one more than its single-byte line feeds.
std::vector<std::string> lines_of(const char *text)
{
    // Starting with one empty line means the count is never zero: an empty text gives one line,
    // and "a\n" gives two.
    std::vector<std::string> lines{""};
    for (const char *p = text ? text : ""; *p; ++p)
        if (*p == '\n')
            lines.emplace_back();
        else
            lines.back() += *p;
    return lines;
}

ui_font *font_of(ut_context *tk, ui_view *view)
{
    ui_view_attrs a{};
    a.mask = UIVA_FONT;
    if (view && uivwg(tk, view, &a) == 0 && a.font)
        return static_cast<ui_font *>(a.font);
    // A missing view, a failed query or a view without a font all fall back to the toolkit's font.
    return uiwsgf(tk);
}

int16_t line_height(ut_context *tk, ui_font *font)
{
    ui_font_metrics m{};
    m.mask = 0xFFFF;
    // The fallback keeps the height positive, so lines never collapse onto each other.
    if (!font || uifngm(tk, font, &m) != 0 || m.height < 1)
        return 16;
    return m.height;
}

int32_t toolkit_failure(run_context *rc, int32_t code)
{
    // Records the code as pending and returns it, so that a caller can record and leave in one
    // statement.
    err_set_pending(rc, ERR_KIND_TOOLKIT, static_cast<uint32_t>(code));
    return code;
}

int32_t set_size(ut_context *tk, ui_view *view, int32_t width, int32_t height)
{
    ui_view_attrs a{};
    a.mask = UIVA_SIZE;
    a.width = static_cast<int16_t>(width);
    a.height = static_cast<int16_t>(height);
    return uivws(tk, view, &a);
}

// Takes the node of a view out of the tree below `node`.
bool unlink_node(ut_context *tk, run_layout_node *node, ui_view *view)
{
    // Walking the links rather than the nodes lets a first child and a later sibling be removed in
    // the same way. The starting node itself is never removed, and a removed node takes its
    // subtree with it.
    for (run_layout_node **link = &node->first_child; *link; link = &(*link)->next) {
        if ((*link)->view == view) {
            *link = (*link)->next;
            return true;
        }
        if (unlink_node(tk, *link, view))
            return true;
    }
    return false;
}

}  // namespace

// Searches depth first through the node, its children and then its following siblings, so passing
// the first node of a list covers the whole list.
run_layout_node *alert_find_view(ut_context *tk, run_layout_node *node, ui_view *view)
{
    for (; node; node = node->next) {
        if (node->view == view)
            return node;
        if (run_layout_node *found = alert_find_view(tk, node->first_child, view))
            return found;
    }
    return nullptr;
}

// Button entries are message numbers, and 0 removes that button. The default is given as a result
// code (1, 2 or 4), not as a position. Returns 0 or the toolkit's code, already made pending.
int32_t alert_window_layout(run_context *rc, alert_record *alert, const int32_t buttons[3], int32_t default_button)
{
    ut_context *tk = toolkit(rc);
    ui_view *text_view = view_numbered(rc, alert->root, 1236);
    ui_font *font = font_of(tk, text_view);
    const std::vector<std::string> lines = lines_of(alert->text);
    int32_t widest = 0;
    for (const std::string &line : lines)
        widest = std::max(widest, uitxma(tk, line.data(), static_cast<int32_t>(line.size()), font, 0, 0));
    // The two arrays run in parallel and must agree with the mapping in alert_window_event: a
    // default of 4 selects view 104, the third button.
    static const int32_t views[3] = {101, 103, 104}, codes[3] = {1, 2, 4};
    for (int i = 0; i < 3; ++i) {
        ui_view *button = view_numbered(rc, alert->root, views[i]);
        if (!button)
            continue;
        if (!buttons[i]) {
            // The node leaves the layout tree before its view is destroyed; otherwise the later
            // layout would meet a pointer to a dead view.
            unlink_node(tk, alert->layout, button);
            uivwd(tk, button);
            continue;
        }
        std::string label = std::string(msg_text(rc, buttons[i])).substr(0, 32);
        ui_pushb_attrs a{};
        // Both attributes are set on each remaining button, so a default mark from the resource is
        // cleared where it does not apply.
        a.mask = UIPBA_LABEL | UIPBA_ISDEFAULT;
        a.label = ui_string{label.data(), -1, 0};
        a.isdefault = codes[i] == default_button;
        if (int e = uipbs(tk, button, &a))
            return toolkit_failure(rc, e);
        if (a.isdefault)
            uifst(tk, button);
    }
    // The extra 20 leaves a margin of 10 on each side, matching the x of 10 used for drawing.
    // Three lines of height 16 with a widest of 200 give 220 by 68.
    if (text_view)
        if (int e = set_size(tk, text_view, widest + 20,
                             static_cast<int32_t>(lines.size()) * line_height(tk, font) + 20))
            return toolkit_failure(rc, e);
    if (uiapqp() == 1)
        if (ui_view *decoration = view_numbered(rc, alert->root, 1235))
            if (int e = set_size(tk, decoration, widest + 92, 10))
                return toolkit_failure(rc, e);
    // Layout comes last because it works from the final sizes and the tree without the removed
    // buttons.
    if (rc->dialogs && rc->dialogs->layout_window)
        if (int32_t e = rc->dialogs->layout_window(rc, alert->window, alert->layout))
            return toolkit_failure(rc, e);
    return 0;
}

// Returns 1 for an event it has dealt with and 0 for others. The data pointer is the record set up
// by alert_window_run.
int alert_window_event(ut_context *tk, ui_event *event, void *data)
{
    auto *alert = static_cast<alert_record *>(data);
    run_context *rc = alert->rc;
    auto *view = reinterpret_cast<ui_view *>(event->word[1]);
    const int32_t number = view && rc->dialogs && rc->dialogs->number_of_item ? rc->dialogs->number_of_item(rc, view) : 0;
    if (event->word[0] == UIEV_BUTTON_PRESSED) {
        // Help does not end the modal run, so the alert stays open for a choice.
        if (number == 102) {
            if (rc->dialogs && rc->dialogs->message_help)
                rc->dialogs->message_help(rc, alert->message, nullptr);
            return 1;
        }
        const int32_t result = number == 101 ? 1 : number == 103 ? 2 : number == 104 ? 4 : -1;
        if (result < 0)
            return 0;
        // The choice is stored before the modal loop is told to end, since alert_window_run reads
        // it once the loop returns.
        alert->result = result;
        uiwnzEndModal(tk, alert->window);
        return 1;
    }
    if (event->word[0] != UIEV_EXPOSE)
        return 0;
    if (number == 1234) {
        static const char *const icons[3] = {"stop", "caution", "note"};
        // Kinds 1 to 3 pick stop, caution and note; any other kind shows note.
        const char *icon = alert->kind >= 1 && alert->kind <= 3 ? icons[alert->kind - 1] : icons[2];
        ui_string s{const_cast<char *>(icon), -1, 0};
        uioic(tk, &s, 10, 10);
        return 1;
    }
    if (number == 1236) {
        ui_font *font = font_of(tk, view);
        const int32_t height = line_height(tk, font);
        ui_view_attrs size{};
        size.mask = UIVA_SIZE;
        uivwg(tk, view, &size);
        const std::vector<std::string> lines = lines_of(alert->text);
        // Centres the block of lines vertically and starts at the first baseline. With a view
        // height of 68 and three lines of 16, y is 34 + 16 - 24 = 26, then 42 and 58.
        int32_t y = size.height / 2 + height - static_cast<int32_t>(lines.size()) * height / 2;
        for (const std::string &line : lines) {
            uiotx(tk, line.data(), static_cast<int32_t>(line.size()), font, 10, static_cast<int16_t>(y), -1);
            y += height;
        }
        return 1;
    }
    return 0;
}

// Returns 0 or a failure code. The returns before the window is loaded leave *result as the caller
// set it, so it needs a value beforehand.
int32_t alert_window_run(run_context *rc, int32_t kind, int32_t message, const char *text, int32_t button1,
                         int32_t button2, int32_t button3, int32_t default_button, int32_t *result)
{
    run_dialog_services *shell = rc->dialogs;
    ut_context *tk = toolkit(rc);
    // A second alert over the first one's window gives way to it.
    if (shell && shell->raise_window && shell->raise_window(rc, 46))
        return 0;
    if (!tk || !shell || !shell->load_resource_window)
        return toolkit_failure(rc, 4);
    // Zeroing the record makes 0, no choice, the result unless a button sets another.
    alert_record alert{};
    alert.rc = rc;
    alert.kind = kind;
    alert.message = message;
    alert.window = shell->load_resource_window(rc, "rwbhre", &alert.layout);
    if (!alert.window) {
        *result = 0;
        // The loader's own pending code is passed on when there is one; 4 stands in otherwise.
        return static_cast<int32_t>(rc->pending_code ? rc->pending_code : 4);
    }
    alert.root = uiwnzContentView(alert.window);
    // The copy has to outlive the window, because each expose of the text view reads it again; it
    // is freed only after the close.
    alert.text = rmem_strdup(rc, text ? text : "");
    const int32_t buttons[3] = {button1, button2, button3};
    int32_t status = alert_window_layout(rc, &alert, buttons, default_button);
    if (!status) {
        item_view_set_callback(rc, alert.root, alert_window_event, &alert);
        uivwmt(tk, alert.root);
        ui_surface_info screen{};
        screen.mask = UISFI_SIZE;
        ui_view *top = uiwnzTopView(alert.window);
        ui_view_attrs place{};
        place.mask = UIVA_SIZE;
        // Centring is optional: if either size query fails, the window keeps its position and the
        // alert still runs. A window 400 wide on a screen of 1280 gets x 440.
        if (uisfg(tk, uiwsgs(tk), &screen) == 0 && uivwg(tk, top, &place) == 0) {
            place.mask = UIVA_POSITION;
            place.x = static_cast<int16_t>((screen.width - place.width) / 2);
            place.y = static_cast<int16_t>((screen.height - place.height) / 2);
            uivws(tk, top, &place);
        }
        // Headless, a modal run with nobody to answer ends idle (9): the window closes
        // without a choice.
        const int run = uiwnru(tk, alert.window);
        if (run != 0 && run != 9)
            status = toolkit_failure(rc, run);
    }
    // Reached after a failed layout or run as well, so the window and the text copy are released
    // on every path past the load.
    uiwnzCloseWindow(tk, alert.window);
    rmem_free(rc, alert.text);
    *result = status ? 0 : alert.result;
    return status;
}
