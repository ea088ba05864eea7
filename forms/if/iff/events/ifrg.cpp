// The engine's side of the toolkit's events: the event procedure of the runtime's windows,
// key strokes translated through the key bindings of group 4 into the pending operator
// action, waiting for the operator in the toolkit's event loop and posting a command that
// ends the wait, the page commands of the old step language, and the routines that show,
// create and remove a block's records.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <strings.h>
#include <vector>

#include "ca_check.h"
#include "iq.h"
#include "ifbkf.h"
#include "iffix.h"
#include "iffrf_values.h"
#include "ifkzqn.h"
#include "iftbf.h"
#include "iftbf_status.h"
#include "ickds.h"
#include "ifz.h"
#include "iftmnu_menus.h"
#include "ifzmac.h"
#include "icvbaf.h"
#include "item_events.h"
#include "iw.h"
#include "irm.h"
#include "it.h"
#include "kolvane.h"
#include "win.h"

// ---- key bindings of group 4

int32_t itbt_bind_key(pifgc c, uint32_t virtual_key, uint32_t modifiers, int32_t kind, int32_t code, const char *text)
{
    for (int32_t i = 0; i < c->binding_count; ++i) {
        itbt_binding &b = c->bindings[i];
        if (b.virtual_key == virtual_key && b.modifiers == modifiers) {
            b.kind = kind;
            b.code = code;
            b.text = text;
            return 0;
        }
    }
    auto *grown = static_cast<itbt_binding *>(
        icgc_realloc_or_alloc(c->common, c->bindings, sizeof(itbt_binding) * size_t(c->binding_count + 1)));
    if (!grown) return 7;
    c->bindings = grown;
    c->bindings[c->binding_count++] = {virtual_key, modifiers, kind, code, text};
    return 0;
}

const itbt_binding *itbt_find_binding(pifgc c, uint32_t virtual_key, uint32_t modifiers)
{
    for (int32_t i = 0; i < c->binding_count; ++i)
        if (c->bindings[i].virtual_key == virtual_key && c->bindings[i].modifiers == modifiers) return &c->bindings[i];
    return nullptr;
}

const char *ifrg_key_text(pifgc c, int32_t code)
{
    // The terminal definition's binding of group 4 first.
    if (ittb_keymaps *maps = c->common->keymaps) {
        char *buffer = maps->text;
        int32_t length = int32_t(sizeof maps->text);
        if (itbt_key_binding_text(c->common, 4, code, &buffer, &length) == 0) {
            while (length > 0 && maps->text[length - 1] == ' ') maps->text[--length] = '\0';
            return maps->text;
        }
    }
    // Engine functions are bound under their binding codes.
    static const int32_t kBindingCode[] = {36, 1000, 33, 1001, 32, 1002, 35, 1003, 30, 1004, 31, 1005};
    int32_t bound = code;
    for (size_t i = 0; i < sizeof kBindingCode / sizeof *kBindingCode; i += 2)
        if (kBindingCode[i] == code) bound = kBindingCode[i + 1];
    for (int32_t i = 0; i < c->binding_count; ++i)
        if (c->bindings[i].kind == ITBT_FUNCTION && (c->bindings[i].code == bound || c->bindings[i].code == code))
            return c->bindings[i].text;
    return nullptr;
}

void itbt_free_bindings(pifgc c)
{
    icgc_free(c->common, c->bindings);
    c->bindings = nullptr;
    c->binding_count = 0;
}

// ---- key translation and the event procedure

int32_t ifrg_translate_key(pifgc c, ui_event *event, int32_t from_item)
{
    if (from_item && event->word[7]) {
        if (c->common->platform_kind == ICPL_CHARACTER || c->common->platform_kind == ICPL_BLOCK) c->pending_code = 0;
        return 0;
    }
    // The terminal definition's bindings of group 4 match key sequences: a key that starts
    // one waits for the next; a completed one is a function.
    int32_t bound = 0;
    const ut_key key = ittb_event_key(event->word);
    const int32_t match = ittb_keymap_search(c->common, 4) ? ittb_keymap_lookup(c->common, 4, &key, &bound) : ITTB_KEY_UNBOUND;
    if (match == ITTB_KEY_PREFIX) {
        if (from_item) event->word[7] = 1;
        return 0;
    }
    const itbt_binding found = match == ITTB_KEY_BOUND ? itbt_binding{0, 0, ITBT_FUNCTION, bound, nullptr} : itbt_binding{};
    const itbt_binding *b = match == ITTB_KEY_BOUND ? &found
                                                    : itbt_find_binding(c, uint32_t(event->word[3]), uint32_t(event->word[5]));
    int32_t code = -2, result = 1, consumed = 0;
    if (b && b->kind == ITBT_FUNCTION) {
        switch (b->code) {
        case ITTB_FN_ACCEPT: code = IFMI_COMMIT; break;
        case ITTB_FN_CANCEL: code = 33; break;
        case ITTB_FN_EXIT: code = IFMI_EXIT; break;
        case ITTB_FN_KEY_LIST: code = IFMI_SHOW_KEYS; break;
        case ITTB_FN_HELP: code = IFMI_HELP; break;
        case ITTB_FN_REDISPLAY: code = IFMI_REDISPLAY; break;
        default: code = b->code; break;
        }
        consumed = 1;
        result = 0;
    } else if (b && b->kind == ITBT_PASS_ON) {
        code = -1;
        if (from_item) event->word[7] = 1;
        result = 0;
    }
    c->pending_kind = IFGC_ACTION_OPERATOR;
    c->pending_code = code;
    if (from_item && consumed) event->word[7] = 1;
    if ((c->ifgc_flg & IFGC_RECORDING) && code > 0) {
        char *name = nullptr;
        if (ifkint_key_name(c, code, &name) == 0) ifkint_record_key(c, name);
        ifzmsg_free(c, name);
    }
    return result;
}

namespace {

bool own_window(pifgc c, const void *view)
{
    const iffm *form = c->ifgc_cfm;
    for (int32_t i = 0; form && i < form->window_view_count; ++i) {
        if (form->window_views[i] == view) return true;
        // A window's menu command names the window, the form keeps its content view.
        if (c->common->application && form->window_views[i] &&
            uivwzWindow(static_cast<ui_view *>(form->window_views[i])) == view)
            return true;
    }
    return false;
}

void command_event(pifgc c, int32_t code)
{
    itcn_set_message_text(c->common, "", 0, 0);
    // The operator's menu choice goes into the event file as the menu statement (a replayed
    // one is written by the replay).
    if ((c->ifgc_flg & IFGC_RECORDING) && !(c->ifgc_flg & IFGC_PLAYING)) iqmint_record_menu_event(c, code);
    c->pending_kind = IFGC_ACTION_OPERATOR;
    c->pending_code = code == 1000 ? IFMI_EXIT : code;
    // An entry of the form's menu module: the menu runtime carries it out and posts what it
    // hands the engine itself.
    if (iftmnu_is_menu_command(c, code)) {
        c->pending_code = IFMI_NULL;
        iftmnu_form_event(c, code);
    }
}

}  // namespace

int32_t ifrg_dispatch_view_event(void *view, ui_event *event, pifgc c)
{
    ut_context *toolkit = c->common->application;
    const uintptr_t code = event->word[0];
    const auto leave_loop = [&] {
        if (toolkit) uiwsqu(toolkit);
    };
    switch (code) {
    case IFRG_EVENT_COMMAND:
        command_event(c, 32770);
        leave_loop();
        return 1;
    case IFRG_EVENT_COMMAND_VALUE:
        command_event(c, int32_t(event->word[2]));
        leave_loop();
        return 1;
    case UIEV_WS_HELP:
        c->pending_kind = IFGC_ACTION_OPERATOR;
        c->pending_code = IFMI_HELP;
        leave_loop();
        return 1;
    case UIEV_WS_QUIT:
    case IFRG_EVENT_QUIT:
        itcn_set_message_text(c->common, "", 0, 0);
        c->pending_kind = IFGC_ACTION_OPERATOR;
        c->pending_code = IFMI_EXIT;
        if (toolkit) ssuiapds(toolkit);
        leave_loop();
        return 1;
    case UIEV_WS_KEY:
    case IFRG_EVENT_KEY_STROKE:
        // While one of the runtime's questions is up a key pressed on the form does nothing:
        // ending the toolkit's loop would take the question down unanswered.
        if (c->common->icgc_flg & ICGC_MODAL_UP) return 1;
        ifrg_translate_key(c, event, 0);
        leave_loop();
        return 1;
    case UIEV_MENU_HELP_END:
        return 0;
    case IFRG_EVENT_WINDOW_COMMAND:
        if (!own_window(c, view)) return 0;
        command_event(c, int32_t(event->word[2]));
        leave_loop();
        return 1;
    case UIEV_RESIZE:
    case UIEV_WIN_ACTIVATED:
    case UIEV_WIN_DEACTIVATED:
    case UIEV_WIN_CLOSED:
        // The window layer's report of a window event while triggers ran.
        ifztma_note_window_event(c, int32_t(code), int32_t(event->word[2]));
        return 1;
    default:
        return 0;
    }
}

int ifrg_view_event_callback(ut_context *, ui_event *event, void *data)
{
    auto *c = static_cast<pifgc>(data);
    // The toolkit's own key event of a view goes the engine's way as a key stroke.
    if (event->word[0] == UIEV_KEY) {
        ui_event key = *event;
        key.word[0] = 8;
        ifrg_dispatch_view_event(reinterpret_cast<void *>(event->word[1]), &key, c);
        event->word[7] = 1;
        return 0;
    }
    ifrg_dispatch_view_event(reinterpret_cast<void *>(event->word[1]), event, c);
    return 0;
}

// ---- waiting for the operator

// Every item of a form on the screen shows its records as they now are.
static void ifrg_sync_widgets(pifgc c)
{
    iffm *form = c->ifgc_cfm;
    if (!form || !form->screen || !c->current_run) return;
    c->current_run->flags |= IFXC_SYNC_ALL_BLOCKS;
    ifzexe_sync_form(c, form);
    for (ifbk *b = form->blocks; b; b = b->next == form->blocks ? nullptr : b->next) iftbf_update_scroll_bars(c, b);
    // The cursor's canvas and window are on the screen, and the keyboard goes where it is.
    ifz_sync_after_navigation(c);
    iw_sync_focus(c);
}

void iftbf_refresh_and_poll(pifgc c, void *)
{
    // While a play file is read the operator's next action is its next statement.
    if (c->ifgc_flg & IFGC_PLAYING) {
        iqffi_replay_event(c);
        if (c->ifgc_flg & IFGC_PLAYING) {
            // A replayed event that hands nothing on ends this wait; the engine looks again.
            if (c->pending_kind == IFGC_ACTION_NONE_YET || c->pending_kind == IFGC_ACTION_NOTHING)
                c->pending_kind = IFGC_ACTION_OPERATOR, c->pending_code = -3;
            return;
        }
    }
    ut_context *toolkit = c->common->application;
    // The items' widgets are brought in step with their records and the windows queued for
    // display come on the screen before the operator is waited for.
    // The loop waits when someone can answer: a person on a display, or the host whose toolkit
    // the runtime runs in; in the runtime's own headless toolkit only what is queued is there.
    ifrg_sync_widgets(c);
    iwwnx_show_pending_windows(c);
    if (!toolkit) return;
    if (win_on_display() || !(c->common->ui_started & ICVBAF_OWN_TOOLKIT)) {
        uiwsru(toolkit);
    } else {
        int quit = 0;
        uiwsrnb(toolkit, &quit);
    }
}

int32_t ifz_post_command(pifgc c, int32_t code)
{
    ut_context *toolkit = c->common->application;
    if (toolkit && !(c->common->icgc_flg & ICGC_MODAL_UP))
        uiwsqu(toolkit);
    if (code == 28 || code >= 11000) {
        c->pending_kind = IFGC_ACTION_MENU;
        c->pending_code = code;
    } else {
        c->pending_kind = IFGC_ACTION_OPERATOR;
        c->pending_code = code >= 10001 && code <= 10091 ? code - 9940 : code;
    }
    return 0;
}

int32_t ifkint_sync_screen(pifgc c, int32_t)
{
    if (c->pending_display) iftbf_update_status_line(c);
    ifrg_sync_widgets(c);
    iwwnx_show_pending_windows(c);
    return 0;
}

void ifz_sync_window_system(pifgc c)
{
    if (ut_context *toolkit = c->common->application) uiwssy(toolkit);
    uiwssu();
}

// The insert mode is the window system's own word (attribute 0x80), so every window and the
// console read the same mode.
void ifz_toggle_insert_mode(pifgc c)
{
    ut_context *toolkit = c->common->application;
    if (!toolkit) return;
    ui_ws_attrs attrs{};
    attrs.mask = 0x80;
    if (uiwsg(toolkit, &attrs) != 0) return;
    attrs.flag80 = attrs.flag80 ? 0 : 1;
    attrs.mask = 0x80;
    if (uiwss(toolkit, &attrs) != 0) return;
    const ifxc *run = c->current_run;
    if (iffi_item *item = run ? run->item : nullptr)
        if (const iffix_item_type *t = iffix_item_type_of(c, item); t && t->redisplay) t->redisplay(c, item);
}

// ---- page commands

namespace {

// The position of canvas "PAGE_n" among the form's canvases; -1 after message 148.
int32_t find_page(pifgc c, int32_t page)
{
    char name[32];
    std::snprintf(name, sizeof name, "%s%d", "PAGE_", int(page));
    const iffm *form = c->ifgc_cfm;
    for (int32_t i = 0; form && i < form->canvas_count; ++i)
        if (std::strcmp(form->canvas_names[i], name) == 0) return i;
    ifzmsg_issue(c, 148, int(page));
    return -1;
}

// The canvas record of a page the module described; none for a page known by name only.
iffm_canvas *page_canvas(pifgc c, int32_t at)
{
    return at >= 0 && c->ifgc_cfm->canvases ? &c->ifgc_cfm->canvases[at] : nullptr;
}

// The toolkit view of the window a canvas lies on, none when there is none.
ui_view *canvas_window(pifgc c, const iffm_canvas *canvas)
{
    const iffm *form = c->ifgc_cfm;
    if (!canvas || canvas->window < 1 || canvas->window > form->window_view_count) return nullptr;
    return static_cast<ui_view *>(form->window_views[canvas->window - 1]);
}

int32_t show_page(pifgc c, int32_t page, int32_t shown)
{
    const int32_t at = find_page(c, page);
    if (at < 0) return 1;
    if (iffm_canvas *canvas = page_canvas(c, at)) canvas->shown = shown;
    // On the screen the page comes or goes, a content canvas with its window (a stacked one
    // leaves its window to the canvases below it).
    iffm *form = c->ifgc_cfm;
    const char *name = form->canvas_names[at];
    iwvch *view = nullptr;
    if (form->screen && iwvc_find_view_by_name(form, name, std::strlen(name), &view) == 0 && view) {
        iwwn *window = (view->flags & IWVC_KIND) == IWVC_CONTENT && !(view->flags & IWVC_IN_ROOT) ? view->iwvc_wnd : nullptr;
        if (shown) {
            iwwn_show_view(c, view, 1);
            if (window) iwwnx_show_window(c, window, 1);
        } else {
            if (window) iwwnx_hide_window(c, window);
            iwwn_hide_view(c, view);
        }
    }
    if (c->current_run)
        c->current_run->flags |= IFXC_REDISPLAY;
    return 0;
}

}  // namespace

int32_t ifz_page_show(pifgc c, int32_t page) { return show_page(c, page, 1); }
int32_t ifz_page_hide(pifgc c, int32_t page) { return show_page(c, page, 0); }

int32_t ifz_page_scroll(pifgc c, int32_t page, int32_t row, int32_t column)
{
    const int32_t at = find_page(c, page);
    if (at < 0) return 1;
    iffm_canvas *canvas = page_canvas(c, at);
    if (row < 1 || column < 1 || (canvas && canvas->height && row > canvas->height) ||
        (canvas && canvas->width && column > canvas->width)) {
        ifzmsg_issue(c, 118, int(row), int(column));
        return 1;
    }
    if (canvas) canvas->top_row = row, canvas->left_column = column;
    // On the screen a content page shows that place at its window's top-left corner.
    iffm *form = c->ifgc_cfm;
    const char *name = form->canvas_names[at];
    iwvch *view = nullptr;
    if (form->screen && iwvc_find_view_by_name(form, name, std::strlen(name), &view) == 0 && view &&
        (view->flags & IWVC_KIND) == IWVC_CONTENT)
        iwwn_set_position_on_canvas(c, view, column - 1, row - 1);
    return 0;
}

namespace {

int32_t set_window(pifgc c, int32_t page, uint32_t mask, int32_t first, int32_t second)
{
    const int32_t at = find_page(c, page);
    if (at < 0) return 1;
    // On the screen the page's window moves or takes the size (form units), as the program's
    // own moves and sizes do.
    iffm *form = c->ifgc_cfm;
    const char *name = form->canvas_names[at];
    iwvch *view = nullptr;
    if (form->screen && iwvc_find_view_by_name(form, name, std::strlen(name), &view) == 0 && view) {
        iwwn *w = (view->flags & IWVC_IN_ROOT) ? nullptr : view->iwvc_wnd;
        if (!w) return 0;
        if (mask == 0x4) iwwnx_set_window_geometry(c, w, first, second);
        else iwwnx_set_window_size(c, w, first, second);
        return 0;
    }
    ui_view *window = canvas_window(c, page_canvas(c, at));
    ut_context *toolkit = c->common->application;
    if (!window || !toolkit) return 0;
    ui_view_attrs attrs{};
    attrs.mask = mask;
    if (mask == 0x4)
        attrs.x = int16_t(first), attrs.y = int16_t(second);
    else
        attrs.width = int16_t(first), attrs.height = int16_t(second);
    uivws(toolkit, window, &attrs);
    return 0;
}

}  // namespace

int32_t ifz_page_move(pifgc c, int32_t page, int32_t row, int32_t column)
{
    return set_window(c, page, 0x4, column - 1, row - 1);
}

int32_t ifz_page_resize(pifgc c, int32_t page, int32_t width, int32_t height)
{
    return set_window(c, page, 0x10, width, height);
}

int32_t ifz_page_attribute(pifgc c, int32_t page, const char *attribute)
{
    const int32_t at = find_page(c, page);
    if (at < 0) return 1;
    const char *found = nullptr;
    const iffm *form = c->ifgc_cfm;
    const bool own = attribute && strcasecmp(attribute, "normal") == 0;
    for (int32_t k = 0; !own && attribute && k < form->visual_attribute_count; ++k)
        if (strcasecmp(form->visual_attributes[k], attribute) == 0) found = form->visual_attributes[k];
    if (!own && !found) {
        ifzmsg_issue(c, 102, form->canvas_names[at], attribute ? attribute : "");
        return 1;
    }
    if (iffm_canvas *canvas = page_canvas(c, at)) canvas->attribute = found;
    return 0;
}

// ---- copying into a reference

int32_t ifrg_copy_to_reference(pifgc c, const char *value, size_t value_length, const char *reference,
                               size_t reference_length, int32_t default_only)
{
    const bool global = reference_length > 7 && strncasecmp(reference, "global.", 7) == 0;
    // A global that does not exist yet is simply given the value; anything else keeps a value
    // it already has.
    ickds_global *existing = nullptr;
    if (default_only && global && ickds_find_global(c, reference + 7, reference_length - 7, &existing) == 0 &&
        existing->value[0])
        return ifz_set_result(c, 0), 0;
    if (default_only && !global) {
        char *now = nullptr;
        size_t now_length = 0;
        if (const int32_t status = ifzprs_resolve_reference(c, reference, reference_length, &now, &now_length))
            return ifz_set_result(c, status), status;
        if (now_length > 0) return ifz_set_result(c, 0), 0;
    }
    const int32_t status = ifzprs_assign_reference(c, reference, reference_length, value, value_length, 0);
    const int32_t result = status == 0 || status == 3 ? 0 : 2;
    ifz_set_result(c, result);
    return result;
}

// ---- column buffers

ifrg_column_buffer *ifrg_new_column_buffers(pifgc c, int32_t count)
{
    ifrg_column_buffer *first = nullptr;
    for (int32_t i = 0; i < count; ++i) {
        auto *node = static_cast<ifrg_column_buffer *>(ifzmsg_calloc(c, sizeof(ifrg_column_buffer)));
        if (!node) {
            ifrg_free_column_buffers(c, first);
            return nullptr;
        }
        node->next = first;
        first = node;
    }
    return first;
}

int32_t ifrg_column_buffer_alloc(pifgc c, ifrg_column_buffer *node, size_t size)
{
    void *value = ifzmsg_calloc(c, size);
    if (!value) return 7;
    ifzmsg_free(c, node->value);
    node->value = value;
    return 0;
}

void ifrg_free_column_buffers(pifgc c, ifrg_column_buffer *chain)
{
    while (chain) {
        ifrg_column_buffer *next = chain->next;
        ifzmsg_free(c, chain->value);
        ifzmsg_free(c, chain);
        chain = next;
    }
}

void ifrg_column_buffer_set(pifgc, ifrg_column_buffer *node, int32_t property, int32_t value)
{
    switch (property) {
    case IFRG_BUFFER_DATATYPE: node->datatype = value; break;
    case IFRG_BUFFER_LENGTH: node->length = value; break;
    case IFRG_BUFFER_THIRD: node->third = value; break;
    default: IFZ_CHECK(!"column buffer property", "if/iff/ifrg"); break;
    }
}

int32_t ifrg_column_buffer_get(pifgc, const ifrg_column_buffer *node, int32_t property)
{
    switch (property) {
    case IFRG_BUFFER_DATATYPE: return node->datatype;
    case IFRG_BUFFER_LENGTH: return node->length;
    case IFRG_BUFFER_THIRD: return node->third;
    case IFRG_BUFFER_CLASS:
        // The class of the datatype, defined for character, number-as-text and date columns.
        switch (node->datatype) {
        case UPI_VARCHAR2: return 1;
        case UPI_VARNUM: return 6;
        case UPI_DATE: return 9;
        default: break;
        }
        break;
    default: break;
    }
    IFZ_CHECK(!"column buffer property", "if/iff/ifrg");
    return 0;
}

void *ifrg_column_buffer_value(pifgc, const ifrg_column_buffer *node) { return node->value; }

int32_t ifrg_release_record_manager(pifgc c)
{
    // Records that outlive the manager keep their values in memory.
    ifrc_buffer_release_all(c);
    if (c->records) irmres(c->records);
    c->records = nullptr;
    return 0;
}

// ---- block records

namespace {

constexpr uint8_t kDeletePending = 7;
constexpr uint32_t kCachedCurrent = 0x200;

// Drops a record's pending status: off the insert and update lists, and out of the block's
// count of records waiting to be posted (which never goes below 0).
void clear_pending(ifbk_runtime &rt, ifrc_record *record)
{
    if (record->status == 0) return;
    ifrc_list_remove(rt.inserts, record);
    ifrc_list_remove(rt.updates, record);
    ifrc_list_remove(rt.deletes, record);
    record->status = 0;
    if (rt.changed > 0) --rt.changed;
}

}  // namespace

int32_t ifrg_fetch_records(pifgc c, ifbk *block, int32_t count, ifrc_record **first)
{
    *first = nullptr;
    ifbk_runtime *rt = block->runtime;
    if (!rt || !(rt->persistent & IFBK_QUERY_OPEN)) return 1;
    ifxc *run = c->current_run;
    // The block's own current record comes back too when the run's cursor is elsewhere.
    ifrc_record *const current = rt->current;
    const int32_t current_number = rt->current_number;
    iftbf_save_location(c);
    iftbf_set_block(c, block);
    int32_t status = 0;
    for (int32_t shown = 0; count == 0 || shown < count; ++shown) {
        status = iftmnu_fetch_record(c, block, 1);
        if (status != 0) {
            if (status != 1) ifzmsg_issue(c, 38);
            break;
        }
        ifrc_record *record = rt->records.back();
        if (!*first) *first = record;
        iftbf_set_record(c, record, int32_t(rt->records.size()));
        run->item = iffrf_first_navigable_item(c, block);
        if (ifzexe_validate_record(c, 4, 1) != 0) {
            rt->persistent &= ~IFBK_QUERY_OPEN;
            break;
        }
    }
    if (rt->pending.empty() && rt->query_status != 0) rt->persistent &= ~IFBK_QUERY_OPEN;
    iftbf_restore_location(c);
    run->item = run->saved_item;
    if (rt->current != current) {
        // The block's cached current record carries the mark; the one shown last gives it back.
        if (rt->current) rt->current->flags &= ~kCachedCurrent;
        if (current) current->flags |= kCachedCurrent;
        rt->current = current;
    }
    rt->current_number = current_number;
    return status;
}

ifrc_record *ifrg_create_record_at(pifgc c, ifbk *block, ifrc_record *after, int32_t position, int32_t fire)
{
    ifbk_runtime *rt = block->runtime;
    if (!rt) return nullptr;
    ifrc_record *was = rt->current;
    const int32_t was_number = rt->current_number;
    // While its defaults and WHEN-CREATE-RECORD run, the new record is current under its number.
    rt->current_number = position + 1;
    ifrc_record *record = iftbf_create_record(c, block, after, fire);
    if (!record) {
        rt->current_number = was_number;
        return nullptr;
    }
    if (fire && (record->flags & IFRC_CHANGED)) {
        record->flags &= ~IFRC_CHANGED;
        clear_pending(*rt, record);
    }
    record->flags |= 0x2;
    if (fire) record->flags |= IFRC_ENGINE_CREATED;
    rt->current = was;
    rt->current_number = was_number;
    return record;
}

int32_t ifrg_remove_record(pifgc c, ifbk *block, ifrc_record *record, int32_t position)
{
    ifbk_runtime *rt = block->runtime;
    if (!rt || !record) return 1;
    // Nothing the run remembers may lead into a record that is gone.
    if (ifxc *run = c->current_run) {
        if (run->announced_record == record) run->announced_record = nullptr;
        if (run->announced_item_record == record) run->announced_item_record = nullptr;
        if (run->reached_record == record) run->reached_record = nullptr;
        if (run->target_record == record) run->target_record = nullptr;
        if (run->start_record == record) run->start_record = run->target_record;
        if (run->failure_record == record) run->failure_block = nullptr;
        if (run->block == block && run->record == record) iftbf_set_record(c, nullptr, position);
    }
    if (c->failing_record == record) ifbk_set_failure_position(c, nullptr, nullptr, 0);
    if (const ifrc_marked_unit *unit = ifrc_unit_state(c); unit && unit->remembered && unit->record == record) {
        ifrc_release_saved_position(c);
        ifrc_forget_position(c, nullptr);
    }
    if (rt->current == record) rt->current = nullptr;
    ifrc_list_remove(rt->records, record);
    if (record->status == kDeletePending) return 0;
    clear_pending(*rt, record);
    delete record;
    return 0;
}

int32_t ifrg_remove_record_cleared(pifgc c, ifbk *block, ifrc_record *record, int32_t position)
{
    if (block->runtime && record) clear_pending(*block->runtime, record);
    return ifrg_remove_record(c, block, record, position);
}

int32_t ifrg_remove_record_deleted(pifgc c, ifbk *block, ifrc_record *record, int32_t position)
{
    ifbk_runtime *rt = block->runtime;
    if (rt && record && record->status != kDeletePending) {
        const bool counted = record->status != 0;
        ifrc_list_remove(rt->inserts, record);
        ifrc_list_remove(rt->updates, record);
        record->status = kDeletePending;
        rt->deletes.push_back(record);
        if (!counted) ++rt->changed;
    }
    return ifrg_remove_record(c, block, record, position);
}
