// The designer's context menus over its three editors, and the per-document routines that
// reset and close a document's editors. The six pop-up menus are read once when the shell's
// menus load and live until they are freed; which one shows depends on the editor the view
// belongs to and whether something is selected in its drawing.
#include <cstring>

#include "graphics_context.h"
#include "hasquel.h"
#include "kolvane.h"
#include "kolvane_controls.h"
#include "ole_objects.h"
#include "rem.h"
#include "rem_ui.h"
#include "ymbdlg.h"
#include "ymbmenu.h"
#include "ymbsh.h"
#include "k25_messages.h"

namespace {

ut_context *toolkit(run_context *rc)
{
    return static_cast<ut_context *>(rc->store_context);
}

bool pending(run_context *rc)
{
    return (rc->pending_flags & ERR_PENDING_SET) != 0;
}

void show_and_clear(run_context *rc)
{
    if (pending(rc) && !(rc->pending_flags & ERR_PENDING_SHOWN))
        err_report_pending(rc);
    rc->pending_flags = 0;
    rc->pending_kind = 0;
    rc->pending_code = 0;
}

const char *const kPopupNames[MENU_POPUP_COUNT] = {"ymbwvpuc", "ymbwvpud", "ymbwvpul",
                                                   "ymbwvpup", "ymbwvpudo", "ymbwvpuo"};

// The toolbar of a window: the toolbar-class child of its content view (null: none).
ui_view *window_toolbar(ut_context *tk, ui_window *window)
{
    ui_view_class *bar_class = uitbvc(tk);
    for (ui_view *v = uivwgz(tk, uiwnzContentView(window)); v; v = uivwga(tk, v))
        if (uivwgc(tk, v) == bar_class)
            return v;
    return nullptr;
}

}  // namespace

void menu_load_popups(run_context *rc)
{
    shell_record *shell = rc->ui_shell;
    if (!shell)
        return;
    for (ui_popup *&slot : shell->popups)
        slot = nullptr;
    ut_context *tk = toolkit(rc);
    rem_resource_file *file = shell_open_resource_file(rc);
    if (!file) {
        rc->pending_flags = 0;
        err_report_message(rc, K25_USER_INTERFACE_RESOURCE_FILE_CANNOT_BE, nullptr);
        return;
    }
    for (int32_t i = 0; i < MENU_POPUP_COUNT; ++i) {
        rem_node *node = remncr(tk);
        ui_menu_description menu{};
        const bool loaded = node && remnct(tk, node, "m") && remrgc(tk, file, kPopupNames[i], "menu", node, "m") == 0 &&
                            remuml(tk, &menu, node, "m") == 0;
        if (!loaded) {
            // The editors go on without this context menu.
            err_set_message_arg(rc, 0, kPopupNames[i], 1);
            err_report_message(rc, K25_MENU_CANNOT_BE_LOADED_FROM_USER, nullptr);
        } else {
            ui_popup_record record{};
            record.mask = 0x1 | 0x2;
            record.menu = menu;
            record.button = 1;
            shell->popups[i] = uipuc(tk, &record);
            remumfr(tk, &menu);
        }
        if (node && remndy(tk, node, nullptr) != 0) {
            err_set_pending(rc, 7, 1);
            break;
        }
    }
    if (const int32_t closed = remfcl(tk, file); closed != 0 && !pending(rc))
        err_set_pending(rc, 7, static_cast<uint32_t>(closed));
    show_and_clear(rc);
}

void menu_free_popups(run_context *rc)
{
    if (!rc->ui_shell)
        return;
    for (ui_popup *&slot : rc->ui_shell->popups) {
        if (slot)
            uipud(toolkit(rc), slot);
        slot = nullptr;
    }
}

int32_t menu_copy_item_to_popup(run_context *rc, ui_window *window, ui_popup *popup, int32_t item, uint32_t mask,
                                int32_t source)
{
    ut_context *tk = toolkit(rc);
    ui_menu_item_record record{};
    record.mask = mask;
    int status = 1;
    if (source == 1) {
        status = uiwngi(tk, window, static_cast<uint16_t>(item), &record);
    } else if (source == 2) {
        ui_view *bar = window_toolbar(tk, window);
        status = bar ? uitbgi(tk, bar, static_cast<uint16_t>(item), &record) : 1;
    }
    if (status == 0)
        status = uipusi(tk, popup, static_cast<uint16_t>(item), &record);
    uimnif(tk, &record);
    return status;
}

int32_t disp_view_event_handler(run_context *rc, const disp_view_event *event, void *)
{
    shell_record *shell = rc->ui_shell;
    ut_context *tk = toolkit(rc);
    ui_window *window = event && event->view ? uivwgw(tk, event->view) : nullptr;
    shell_document_record *document = shell ? shell->current : nullptr;
    if (!window || !document)
        return -1;
    // The editor the view belongs to: the document keeps each shown editor's window.
    int32_t editor = -1;
    for (int32_t i = 0; i < 3; ++i)
        if (document->editor_state[i] == window)
            editor = i;
    if (editor < 0)
        return -1;
    uint32_t selected = 0;
    dlg_drawing_display display{};
    if (shell->drawing_display && shell->drawing_display(rc, window, &display) && display.graphics) {
        void **chosen = nullptr;
        const vg_status s = vgutas(&display.graphics->util, display.root, &chosen, &selected, 1);
        if (chosen)
            vg_free(display.graphics, chosen);
        if (s >= 0xC0000000u) {
            err_set_pending(rc, 8, s);
            show_and_clear(rc);
            return -1;
        }
    }
    int32_t slot;
    if (editor == 0) {
        slot = selected ? 4 : 1;
    } else if (editor == 1) {
        if (event->hit_kind == 20)
            slot = 5;
        else
            slot = selected ? 0 : 2;
    } else {
        slot = selected ? 0 : 3;
    }
    ui_popup *popup = shell->popups[slot];
    if (popup && slot == 2) {
        // The layout's two editing modes show as the toolbar shows them.
        for (const int32_t item : {511, 512})
            menu_copy_item_to_popup(rc, window, popup, item, 0x200, 2);
    } else if (popup && slot == 5) {
        ole_update_popup_menu(rc, display.graphics, event->view, event->hit_object, nullptr, popup);
    }
    if (!popup)
        return -1;
    if (const int status = uipupop(tk, popup, event->view, event->x, event->y, 0); status != 0) {
        err_set_pending(rc, 2, static_cast<uint32_t>(status));
        show_and_clear(rc);
        return -1;
    }
    return slot;
}

void disp_attach_view(void *display, ui_view *view, void *)
{
    (void)display;
    ut_context *tk = view ? uivwgcn(view) : nullptr;
    if (!tk)
        return;
    uivwmp(tk, view);
    // The view takes the window's focus unless something in the window holds it already.
    if (ui_window *window = uivwgw(tk, view); window && !uifso(tk, window))
        uifst(tk, view);
}

void doc_editors_start(run_context *, shell_document_record *document, void *)
{
    if (!document)
        return;
    for (void *&shown : document->editor_state)
        shown = nullptr;
}

void doc_editors_close(run_context *rc, shell_document_record *document)
{
    // The data-model and layout editors close with their windows; the parameter-form editor
    // is a display of its own.
    if (!document || !document->editor_words[2])
        return;
    disp_destroy(rc, static_cast<disp_context *>(document->editor_words[2]));
    document->editor_words[2] = nullptr;
    if (pending(rc))
        show_and_clear(rc);
}
