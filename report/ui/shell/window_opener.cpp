// Resource windows and the window opener. Every window of the runner is a named "window"
// resource of the runner's one user-interface resource file; the opener enters it in a window
// list, attaches the shell's event callback, centres it (a document window opens at the top
// left of the main window's client area), titles and shows it.
//
// A window resource holds "title", "width", "height", "type" (toolkit window kind, 5 when
// absent), "placement" (1: keep the stored "x" and "y") and a list "views" whose elements have
// "class" (label, field, pushbutton, checkbox, radio, poplist, textedit), "name" (the item number),
// "x", "y", "width", "height" and "text"; a field with "secure" 1 shows what is typed as
// asterisks; a pop list's "text" holds its entries separated by "|", and with "edit" 1 it
// takes a typed value too. A "tabcontrol" takes its
// tab labels from "text" and the names of its page views from "pages", both separated by "|";
// a "page" is a plain view. A view with "parent" is made inside the view of that name made
// before it, so that the items of a page come and go with their page.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "dostrim.h"
#include "rem.h"
#include "shell_internal.h"
#include "k25_messages.h"

using namespace shell;

namespace {

int32_t read_s4(ut_context *tk, rem_node *n, const char *path, int32_t fallback)
{
    int32_t v = 0;
    return remngs4(tk, n, path, &v) == 0 ? v : fallback;
}

std::string read_text(ut_context *tk, rem_node *n, const char *path)
{
    char buffer[512] = {};
    int32_t length = 0;
    if (remnlc(tk, n, path, sizeof buffer - 1, &length, buffer) != 0)
        return {};
    return std::string(buffer, static_cast<size_t>(length > 0 ? length : 0)).c_str();
}

std::vector<std::string> split_bars(const std::string &text)
{
    std::vector<std::string> entries;
    for (size_t start = 0; !text.empty();) {
        const size_t bar = text.find('|', start);
        entries.push_back(text.substr(start, bar == std::string::npos ? std::string::npos : bar - start));
        if (bar == std::string::npos)
            break;
        start = bar + 1;
    }
    return entries;
}

std::vector<ui_string> toolkit_strings(std::vector<std::string> &texts)
{
    std::vector<ui_string> strings;
    for (std::string &t : texts)
        strings.push_back(ui_string{t.data(), -1, 0});
    return strings;
}

bool make_view(ut_context *tk, ui_view *window_content, rem_node *item)
{
    ui_view *content = window_content;
    if (const std::string parent = read_text(tk, item, "parent"); !parent.empty()) {
        const ui_string parent_name{const_cast<char *>(parent.c_str()), -1, 0};
        content = uivwfn(tk, window_content, &parent_name);
        if (!content)
            return false;
    }
    const std::string cls = read_text(tk, item, "class");
    const std::string name = read_text(tk, item, "name");
    const std::string text = read_text(tk, item, "text");
    ui_view_attrs v{};
    v.mask = UIVA_POSITION | UIVA_SIZE | UIVA_MASK2;
    v.x = static_cast<int16_t>(read_s4(tk, item, "x", 0));
    v.y = static_cast<int16_t>(read_s4(tk, item, "y", 0));
    v.width = static_cast<int16_t>(read_s4(tk, item, "width", 80));
    v.height = static_cast<int16_t>(read_s4(tk, item, "height", 24));
    v.mask2 = UIVA2_NAME;
    v.name = ui_string{const_cast<char *>(name.c_str()), -1, 0};
    const ui_string label{const_cast<char *>(text.c_str()), -1, 0};
    ui_view *made = nullptr;
    if (cls == "label") {
        ui_label_attrs a{};
        a.mask = 0x1 | 0x2;
        a.alignment = 1;
        a.label = label;
        made = uilbc(tk, content, &v, &a);
    } else if (cls == "pushbutton") {
        ui_pushb_attrs a{};
        a.mask = 0x1;
        a.label = label;
        made = uipbc(tk, content, &v, &a);
    } else if (cls == "checkbox") {
        ui_checkbox_attrs a{};
        a.mask = 0x1;
        a.label = label;
        made = uicbc(tk, content, &v, &a);
    } else if (cls == "radio") {
        ui_radio_attrs a{};
        a.mask = 0x1;
        a.label = label;
        made = uirdc(tk, content, &v, &a);
    } else if (cls == "field") {
        ui_field_attrs a{};
        a.mask = 0x20 | 0x8 | 0x100;
        a.editable = 1;
        a.secure = read_s4(tk, item, "secure", 0);
        a.value = label;
        made = uific(tk, content, &v, &a);
    } else if (cls == "tabcontrol") {
        std::vector<std::string> labels = split_bars(text), pages = split_bars(read_text(tk, item, "pages"));
        std::vector<ui_string> label_strings = toolkit_strings(labels), page_strings = toolkit_strings(pages);
        uc_tab_attrs a{};
        a.mask = 0x1 | 0x2 | 0x4;
        a.item_count = static_cast<uint16_t>(label_strings.size());
        a.items = label_strings.data();
        a.page_count = static_cast<uint16_t>(page_strings.size());
        a.pages = page_strings.data();
        made = uctcc(tk, content, &v, &a);
    } else if (cls == "poplist") {
        std::vector<std::string> entries = split_bars(text);
        std::vector<ui_string> items = toolkit_strings(entries);
        ui_poplist_attrs a{};
        a.mask = 0x1 | 0x2;
        a.itemcnt = static_cast<int32_t>(items.size());
        a.items = items.data();
        a.valueindex = items.empty() ? -1 : 0;
        // "edit" 1: a value may be typed besides the entries.
        if (read_s4(tk, item, "edit", 0) == 1) {
            a.mask |= 0x4 | 0x8;
            a.style = 1;
            a.editable = 1;
        }
        made = uiplc(tk, content, &v, &a);
    } else if (cls == "textlist") {
        // Several entries may be chosen unless the resource asks for one ("select" 1).
        ui_tlist_attrs a{};
        a.mask = 0x1;
        a.selectstyle = read_s4(tk, item, "select", 2);
        made = uitlc(tk, content, &v, &a);
    } else if (cls == "textedit") {
        ui_tedit_attrs a{};
        a.mask = 0x8 | 0x20;
        a.editable = 1;
        a.value = label;
        // An edit that says so keeps its caret where it was when the focus leaves it, for text
        // another window puts there (an edit's default sends it back to the start).
        if (read_s4(tk, item, "alwayshome", 1) == 0) {
            a.mask |= 0x80;
            a.alwayshome = 0;
        }
        made = uitec(tk, content, &v, &a);
    } else if (cls == "scrollbar") {
        // A vertical bar; the window's code names what it scrolls.
        ui_scrollbar_attrs a{};
        a.mask = 0x4 | 0x8;
        a.minimum = 0;
        a.maximum = 0;
        a.horizontal = 0;
        made = uisbc(tk, content, &v, &a);
    } else {
        // A page of a tab control has the dialog's grey, on which its white fields show.
        if (cls == "page") {
            v.mask |= UIVA_BACKGROUND;
            v.background = uiwsfc(tk, 49152, 49152, 49152);
        }
        ui_drawn_attrs a{};
        made = uidnc(tk, content, &v, &a);
    }
    return made != nullptr;
}

int32_t resource_failed(run_context *rc, int32_t message)
{
    if (!pending(rc))
        err_set_pending(rc, 4, static_cast<uint32_t>(message));
    return 0;
}

bool is_titled_display(int32_t kind)
{
    return kind == 104 || kind == 106;
}

}  // namespace

int32_t shell_find_resource_file(run_context *, char path[512])
{
    path[0] = '\0';
    if (const char *own = std::getenv("QUENDAL_YMB_RESOURCES"); own && *own) {
        if (std::strlen(own) >= 512)
            return 0;
        std::strcpy(path, own);
        return 1;
    }
    // The search is started before it is told what to look for (starting clears it); the
    // file search answers the found path's size.
    sl_search search{};
    sl_result result{};
    if (!slfindinit(&result, &search))
        return 0;
    search.prefix = "YM";
    search.product = "25";
    const bool found = slfindfile(&result, &search, 1, "ym", 0, 0, path, 512) > 0 && result.status >= 0;
    slfinddispose(&search);
    if (!found)
        path[0] = '\0';
    return found ? 1 : 0;
}

rem_resource_file *shell_open_resource_file(run_context *rc)
{
    char path[512];
    rem_file_request request{0x1, path, 0, nullptr, nullptr, 0};
    rem_resource_file *file = shell_find_resource_file(rc, path) ? remfop(toolkit(rc), &request) : nullptr;
    if (!file)
        resource_failed(rc, 3023);
    return file;
}

ui_window *shell_load_resource_window(run_context *rc, const char *name)
{
    ut_context *tk = toolkit(rc);
    rem_resource_file *file = shell_open_resource_file(rc);
    if (!file)
        return nullptr;
    rem_node *node = remncr(tk);
    ui_window *window = nullptr;
    if (node && remnct(tk, node, "w") && remrgc(tk, file, name, "window", node, "w") == 0) {
        rem_node *w = remnfd(tk, node, "w");
        const std::string title = read_text(tk, w, "title");
        ui_window_attrs attrs{};
        attrs.mask = UIWA_KIND | UIWA_SIZE | UIWA_TITLE;
        attrs.kind = static_cast<uint32_t>(read_s4(tk, w, "type", 5));
        attrs.width = static_cast<int16_t>(read_s4(tk, w, "width", 300));
        attrs.height = static_cast<int16_t>(read_s4(tk, w, "height", 200));
        attrs.title = ui_string{const_cast<char *>(title.c_str()), -1, 0};
        // A window that says so is modeless beside the windows it opens (2, modal, is a dialog's
        // default).
        if (const int32_t modality = read_s4(tk, w, "modality", 0); modality != 0) {
            attrs.mask |= UIWA_MODALITY;
            attrs.modality = static_cast<uint32_t>(modality);
        }
        if (read_s4(tk, w, "placement", 0) == 1) {
            attrs.mask |= UIWA_POSITION;
            attrs.x = static_cast<int16_t>(read_s4(tk, w, "x", 0));
            attrs.y = static_cast<int16_t>(read_s4(tk, w, "y", 0));
        }
        window = uiwnc(tk, &attrs);
        ui_view *content = window ? uiwnzContentView(window) : nullptr;
        bool views_made = content != nullptr;
        for (rem_node *item = content ? remnfd(tk, w, "views.@first") : nullptr; item && views_made;
             item = remnfd(tk, item, "@next"))
            views_made = make_view(tk, content, item);
        if (window && !views_made) {
            uiwnd(tk, window);
            window = nullptr;
        }
    }
    if (node)
        remndy(tk, node, nullptr);
    const int32_t closed = remfcl(tk, file);
    if (!window) {
        resource_failed(rc, 3022);
        return nullptr;
    }
    if (closed != 0 && !pending(rc))
        err_set_pending(rc, 7, static_cast<uint32_t>(closed));
    return window;
}

ui_window *shell_load_resource_window_as(run_context *rc, const char *name, const char *)
{
    return shell_load_resource_window(rc, name);
}

char *fe_object_display_name(run_context *rc, shell_document_record *document)
{
    if (!document)
        return nullptr;
    char text[300];
    const char *name = document->name ? document->name : "";
    if (document->instance >= 2)
        std::snprintf(text, sizeof text, "%s (%d)", name, document->instance);
    else
        std::snprintf(text, sizeof text, "%s", name);
    return rmem_strdup(rc, text);
}

int32_t shell_window_title(run_context *rc, shell_document_record *document, shell_window_record *record, int32_t)
{
    if (!record || record->kind == 150 || record->kind == 154 || record->kind == 155)
        return 0;
    std::string title, short_title;
    if (is_titled_display(record->kind) && document && document->previewer_title && *document->previewer_title) {
        title = short_title = document->previewer_title;
    } else {
        char *name = fe_object_display_name(rc, document);
        const std::string prefix = msg_text(rc, K25_TARVEX_9810);
        const std::string kind_text = record->title_message ? msg_text(rc, record->title_message) : "";
        // Object windows of the designer name their object after the kind text; the
        // runner's windows show modules only, so the object text stays empty here.
        const std::string object_text;
        title = prefix;
        if (name && *name)
            title += std::string(name) + ": ";
        title += kind_text;
        title += object_text.empty() ? std::string(" ") : " - " + object_text;
        short_title = !kind_text.empty() ? kind_text : name && *name ? std::string(name) : prefix;
        rmem_free(rc, name);
    }
    const int32_t kind = record->kind;
    const char *help = kind == 100 ? "k25clp" : kind == 101 ? "k25cdp" : kind == 102 ? "k25cpp" : kind == 105 ? "k25col" : "k25doc";
    ui_window_attrs attrs{};
    attrs.mask = UIWA_TITLE | UIWA_ICON | UIWA_NAME;
    attrs.title = ui_string{const_cast<char *>(title.c_str()), -1, 0};
    attrs.icon_title = ui_string{const_cast<char *>(short_title.c_str()), -1, 0};
    attrs.name = ui_string{const_cast<char *>(help), -1, 0};
    int status = uiwns(toolkit(rc), record->window, &attrs);
    // The short title and the help context name are taken when a window is made; an open
    // window answers 4 for them and takes the title alone.
    if (status == 4) {
        attrs.mask = UIWA_TITLE;
        status = uiwns(toolkit(rc), record->window, &attrs);
    }
    if (status != 0) {
        toolkit_failed(rc, status);
        return status;
    }
    return 0;
}

int32_t shell_open_window(run_context *rc, ui_window *window, int32_t kind, shell_document_record *document,
                          defhandle *object, int32_t title_message, shell_close_fn close, void *close_data,
                          shell_user_call_fn user_call, void *user_object)
{
    ut_context *tk = toolkit(rc);
    shell_record *shell = rc->ui_shell;
    ca_list **list = window_list(rc, document);
    if (!shell || !list || !*list || !window)
        return 17;
    auto *record = static_cast<shell_window_record *>(rmem_alloc(rc, sizeof(shell_window_record)));
    if (!record)
        return 12;
    *record = shell_window_record{kind, object, window, title_message};
    const bool display = (kind >= 100 && kind <= 102) || kind == 105 || kind == 201;
    if (!display) {
        auto *e = static_cast<shell_window_event_record *>(rmem_alloc(rc, sizeof(shell_window_event_record)));
        if (!e) {
            rmem_free(rc, record);
            return 12;
        }
        *e = shell_window_event_record{rc, document, close, close_data, nullptr, nullptr, kind};
        if (kind == 4) {
            e->user_call = user_call;
            e->user_object = user_object;
        }
        // A window opened again (one kept hidden between uses) drops the record it had.
        ui_window_attrs before{};
        before.mask = UIWA_CALLBACK;
        void *old = nullptr;
        if (uiwng(tk, window, &before) == 0 &&
            (before.callback == shell_window_event || before.callback == shell_interpreter_event))
            old = before.user_data;
        uiwnzSetCallback(window, kind == 154 ? shell_interpreter_event : shell_window_event, e);
        rmem_free(rc, old);
    }
    ui_window_attrs geometry{};
    geometry.mask = UIWA_KIND | UIWA_POSITION | UIWA_SIZE;
    int status = uiwng(tk, window, &geometry);
    if (status == 0 && geometry.kind == 2 && kind != 154 && shell->window_menu)
        shell->window_menu(rc, kind, window);
    // A document window opens where the main window's client area puts it, at its top left.
    if (status == 0 && geometry.kind != 2) {
        // Centred on the screen (the current drawing surface) unless the resource placed it
        // itself. The root window is no measure: in the shell it is the main window, and a
        // window larger than that went off the screen's top left, its bar out of reach.
        int32_t screen_w = 0, screen_h = 0;
        ui_surface_info screen{};
        screen.mask = 0x2;
        if (uisfg(tk, nullptr, &screen) == 0) {
            screen_w = screen.width;
            screen_h = screen.height;
        }
        if (screen_w > 0 && screen_h > 0) {
            ui_window_attrs place{};
            place.mask = UIWA_POSITION;
            place.x = static_cast<int16_t>((screen_w - geometry.width) / 2);
            place.y = static_cast<int16_t>((screen_h - geometry.height) / 2);
            status = uiwns(tk, window, &place);
        }
    }
    if (status == 0 && calpinsert(rc->ca, *list, -2, reinterpret_cast<uintptr_t>(record)) != 0) {
        list_failed(rc);
        rmem_free(rc, record);
        show_pending(rc);
        return 1;
    }
    if (status != 0) {
        rmem_free(rc, record);
        toolkit_failed(rc, status);
        show_pending(rc);
        return status;
    }
    if (kind == 13 || kind == 153)
        return 0;
    if (title_message && shell->window_title)
        status = shell->window_title(rc, document, record, 1);
    const bool hidden = kind == 26 || (kind >= 100 && kind <= 102) || kind == 154;
    if (status == 0 && !hidden)
        status = uiwnsh(tk, window);
    if (status != 0) {
        toolkit_failed(rc, status);
        show_pending(rc);
    }
    return status;
}

int32_t shell_run_dialog(run_context *rc, ui_window *window, int32_t kind, shell_document_record *document,
                         defhandle *object, int32_t help, shell_close_fn close, void *close_data,
                         shell_user_call_fn describe, void *describe_data)
{
    const int32_t status = shell_open_window(rc, window, kind, document, object, help, close, close_data, describe,
                                             describe_data);
    if (status == 0)
        uiwnsh(toolkit(rc), window);
    return status;
}
