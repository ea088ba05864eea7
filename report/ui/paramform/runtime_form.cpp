// The runtime parameter form: a window showing one page of the report's parameter-form
// layout at a time, its boilerplate drawn in a view under a row of four buttons (previous,
// next, run, cancel) and each field a live toolkit item bound to a run parameter. Items are
// made once for all pages in tab order (by y, then x) and only those of the shown page are
// mapped. The run button converts, checks and stores every value in table order and stops
// at the first one that fails, so later fields are neither read nor stored.
//
// A report without a form gets a generated one for the life of the window (default_form.cpp):
// the module's flag words and the form's page count are saved before and put back after, so
// the report is left as it was.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "definition.h"
#include "dialog_items.h"
#include "editor_classes.h"
#include "graphics_classes.h"
#include "kolvane.h"
#include "kolvane_controls.h"
#include "kolvane_dialogs.h"
#include "kolvane_drawing.h"
#include "langsupport.h"
#include "layout_editing.h"
#include "layout_graphics.h"
#include "paramform.h"
#include "run_context.h"
#include "runctl.h"
#include "ut_context.h"
#include "win.h"
#include "ymbsh.h"
#include "k25_messages.h"

namespace {

enum { PARAM_PRINTJOB = 89, PARAM_MODE = 90, PARAM_BACKGROUND = 91, PARAM_ORIENTATION = 92, PARAM_DESNAME = 98,
       PARAM_DESTYPE = 99 };
enum { BUTTON_PREVIOUS, BUTTON_NEXT, BUTTON_RUN, BUTTON_CANCEL };
enum { MSG_NO_PRINTER = 3002, MSG_NO_ITEM = 3380, MSG_CHANGED = 804, MSG_EMPTY_LIST = 774, MSG_NOT_IN_LIST = 788 };
enum { CHOICE_PRINTER = 22053 };

struct choice_list {
    uint32_t id;
    int32_t count;
    int32_t messages[5];
};
const choice_list kChoices[] = {
    {PARAM_DESTYPE, 5, {22051, 22052, 22053, 22055, 22056}},
    {PARAM_ORIENTATION, 3, {22043, 22057, 22058}},
    {PARAM_BACKGROUND, 2, {20133, 20132}},
    {PARAM_MODE, 3, {22043, 22041, 22042}},
    {PARAM_PRINTJOB, 2, {20132, 20133}},
};

const choice_list *choices_of(uint32_t id)
{
    for (const choice_list &c : kChoices)
        if (c.id == id)
            return &c;
    return nullptr;
}

ut_context *toolkit(run_context *rc)
{
    return static_cast<ut_context *>(rc->store_context);
}

template <class T>
T *lock(run_context *rc, defhandle *h)
{
    return h ? static_cast<T *>(defmem_lock(rc, h)) : nullptr;
}

defhandle *form_of(run_context *rc)
{
    auto *m = lock<defobj_module>(rc, rc->current_module);
    defhandle *form = m ? m->param_form : nullptr;
    if (m)
        defmem_unlock(rc, rc->current_module);
    return form;
}

std::string text_of(run_context *rc, defhandle *h)
{
    return h ? defmem_text(rc, h) : std::string();
}

ui_string ui_text(const std::string &s)
{
    return ui_string{const_cast<char *>(s.c_str()), int32_t(s.size()), 0};
}

int32_t item_failure(run_context *rc)
{
    err_report_message(rc, MSG_NO_ITEM, nullptr);
    return MSG_NO_ITEM;
}

int32_t pixels(int32_t units, int32_t dpi)
{
    return int32_t(int64_t(units) * dpi / 8192);
}

int32_t dpi_x(const pform_record *f)
{
    return f->page && f->page->graphics.dpi_x > 0 ? f->page->graphics.dpi_x : 96;
}

int32_t dpi_y(const pform_record *f)
{
    return f->page && f->page->graphics.dpi_y > 0 ? f->page->graphics.dpi_y : 96;
}

// The printer the DESTYPE rule names: made with default settings the first time.
const char *printer_name(pform_record *f)
{
    run_context *rc = f->rc;
    if (!f->printer)
        f->printer = uiprc(toolkit(rc), nullptr);
    if (!f->printer) {
        err_report_message(rc, MSG_NO_PRINTER, nullptr);
        return nullptr;
    }
    return uiprzDeviceName(f->printer);
}

std::string current_value(run_context *rc, defhandle *parameter)
{
    const char *v = parameter ? run_param_value_of_object(rc, rc->current_module, parameter) : nullptr;
    return v ? v : "";
}

std::string trimmed(const std::string &text)
{
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos)
        return std::string();
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

std::vector<std::string> list_texts(run_context *rc, ca_list *list, bool handles)
{
    std::vector<std::string> out;
    for (int32_t i = 0; list && i < calpnitems(rc->ca, list); ++i) {
        const uintptr_t item = calpitem(rc->ca, list, i);
        if (handles)
            out.push_back(text_of(rc, reinterpret_cast<defhandle *>(item)));
        else
            out.push_back(item ? reinterpret_cast<const char *>(item) : "");
    }
    return out;
}

ui_view *make_poplist(run_context *rc, ui_view *parent, const ui_view_attrs *place, const std::vector<std::string> &texts,
                      int32_t selected, bool editable)
{
    std::vector<ui_string> items;
    for (const std::string &t : texts)
        items.push_back(ui_text(t));
    ui_poplist_attrs a{};
    a.mask = UIPLA_ITEMS | UIPLA_STYLE | UIPLA_VALUEINDEX;
    a.itemcnt = int32_t(items.size());
    a.items = items.data();
    a.style = editable ? 1 : 0;
    a.valueindex = selected;
    if (editable) {
        a.mask |= UIPLA_EDITABLE;
        a.editable = 1;
    }
    return uiplc(toolkit(rc), parent, place, &a);
}

// The list of values of a user parameter as its item, or null when it makes no list.
ui_view *make_value_list(pform_entry *e, ui_view *parent, const ui_view_attrs *place, defobj_column *c,
                         const std::string &value)
{
    run_context *rc = e->rc;
    std::vector<std::string> shown, values;
    if (c->para_type == 1) {
        shown = values = list_texts(rc, c->values, true);
    } else if (c->para_type == 3) {
        const std::string query = defobj_stored_text_get(rc, &c->h, "PLOV_SELECT");
        ca_list *lines = calpcreate(rc->ca, 0, nullptr);
        e->values = calpcreate(rc->ca, 0, nullptr);
        if (lines && e->values && pform_lov_fetch(rc, query.c_str(), nullptr, 1, lines, e->values) == 0) {
            shown = list_texts(rc, lines, false);
            values = list_texts(rc, e->values, false);
        }
        pform_lov_free_texts(rc, lines);
    } else {
        return nullptr;
    }
    e->lov_kind = c->para_type;
    const std::string name = text_of(rc, c->h.name);
    if (shown.empty()) {
        if (rc->options && rc->options->rundebug) {
            err_set_message_arg(rc, 0, name.c_str(), 1);
            err_report_message(rc, MSG_EMPTY_LIST, nullptr);
        }
        return nullptr;
    }
    const bool outside_allowed = c->plov_rtype != 0;
    int32_t matched = -1;
    for (size_t i = 0; i < values.size() && matched < 0; ++i)
        if (defobj_compare_texts(rc, trimmed(values[i]).c_str(), value.c_str()) == 0)
            matched = int32_t(i);
    if (matched < 0) {
        matched = 0;
        if (!value.empty() && !outside_allowed) {
            err_set_message_arg(rc, 0, name.c_str(), 1);
            err_report_message(rc, MSG_NOT_IN_LIST, nullptr);
        }
    }
    const bool combo = outside_allowed;
    e->item_kind = combo ? 3 : 2;
    ui_view *item = make_poplist(rc, parent, place, shown, matched, combo);
    if (item && combo) {
        // A combo box edits the value itself: the current one, else the matched entry's.
        const std::string start = !value.empty() ? value : c->para_type == 3 ? values[size_t(matched)] : std::string();
        ui_poplist_attrs a{};
        a.mask = UIPLA_USERITEM;
        a.useritem = ui_text(start);
        if (!start.empty())
            uipls(toolkit(rc), item, &a);
    }
    return item;
}

// The value an item holds for its parameter, as the run button reads it.
std::string item_value(pform_entry *e)
{
    run_context *rc = e->rc;
    ut_context *tk = toolkit(rc);
    if (e->item_kind == 0) {
        const choice_list *c = choices_of(e->parameter_id);
        const int32_t i = item_poplist_get_index(rc, e->item);
        return c && i >= 0 && i < c->count ? msg_text(rc, c->messages[i]) : std::string();
    }
    if (e->item_kind == 1) {
        char *t = pform_field_get_text(rc, e->item);
        std::string s = t ? t : "";
        fe_free_string(rc, &t);
        return s;
    }
    const std::vector<std::string> values =
        e->lov_kind == 3 ? list_texts(rc, e->values, false) : [&] {
            auto *c = lock<defobj_column>(rc, e->parameter);
            std::vector<std::string> v = c ? list_texts(rc, c->values, true) : std::vector<std::string>();
            if (c)
                defmem_unlock(rc, e->parameter);
            return v;
        }();
    int32_t index = -1;
    ui_string typed{};
    if (e->item_kind == 3 && uiplci(tk, e->item, &index, &typed) == 0) {
        // The toolkit's copy of the text is the caller's to give back, whichever entry it is.
        std::string s = typed.text && typed.length > 0 ? std::string(typed.text, size_t(typed.length)) : std::string();
        uizutStringFreeClient(tk, &typed);
        if (index < 0 && !s.empty())
            return s;
    }
    index = item_poplist_get_index(rc, e->item);
    return index >= 0 && size_t(index) < values.size() ? values[size_t(index)] : std::string();
}

void set_paging_buttons(pform_record *f)
{
    ut_context *tk = toolkit(f->rc);
    const bool many = f->page_count >= 2;
    const bool previous = many && f->current_page > 1;
    const bool next = many && f->current_page < f->page_count;
    // Everything that goes dim does so before anything comes alive, so the focus never lands
    // on a button about to be dimmed.
    ui_view_attrs off{};
    off.mask = UIVA_ENABLED;
    off.enabled = 0;
    ui_view_attrs on = off;
    on.enabled = 1;
    if (!previous)
        uivws(tk, f->buttons[BUTTON_PREVIOUS], &off);
    if (!next)
        uivws(tk, f->buttons[BUTTON_NEXT], &off);
    if (previous)
        uivws(tk, f->buttons[BUTTON_PREVIOUS], &on);
    if (next)
        uivws(tk, f->buttons[BUTTON_NEXT], &on);
}

bool changed_since_run(pform_record *f)
{
    if (!defmod_is_changed_since_run(f->rc))
        return false;
    err_report_message(f->rc, MSG_CHANGED, nullptr);
    uiwnzEndModal(toolkit(f->rc), f->window);
    f->modal = f->modal ? 2 : 0;
    return true;
}

void turn_page(pform_record *f, int32_t by)
{
    if (changed_since_run(f))
        return;
    const int32_t page = f->current_page + by;
    if (page < 1 || page > f->page_count) {
        win_beep();
        return;
    }
    pform_show_page(f->rc, &f->display, f, uint16_t(page));
    set_paging_buttons(f);
}

// The end of the form's window: a modal run returns; a non-modal form that was cancelled
// also ends the interactive run it belongs to.
void finish_form(pform_record *f, int32_t accepted)
{
    f->accepted = accepted;
    uiwnzEndModal(toolkit(f->rc), f->window);
    if (!f->modal && !accepted && f->finish)
        f->finish(f->rc);
}

// The Cancel button. A modal form's caller closes it once the run returns, as does a caller
// that runs a non-modal form's window itself. A form left open beside the shell for an
// interactive run (it has the run's finish) has nobody left to close it once Cancel ended that
// run: its window goes here, as Run Report's dispatch closes it, or it would stay up.
void cancel_form(pform_record *f)
{
    run_context *rc = f->rc;
    const bool own = !f->modal && f->finish;
    finish_form(f, 0);
    if (own)
        pform_close(rc, f);
}

// The close callback of the form's window record, when the shell closes the window (its
// document closing, say): the record goes first, since the window outlives this call, then
// the form ends as if cancelled, which ends a non-modal form's interactive run.
void close_from_shell(run_context *rc, void *data)
{
    auto *f = static_cast<pform_record *>(data);
    shell_release_window(rc, f->window, f->document);
    f->document->parameter_form = nullptr;
    f->document = nullptr;
    finish_form(f, 0);
}

int form_event(ut_context *, ui_event *event, void *data)
{
    auto *f = static_cast<pform_record *>(data);
    auto *view = reinterpret_cast<ui_view *>(event->word[1]);
    if (event->word[0] == UIEV_BUTTON_PRESSED) {
        if (view == f->buttons[BUTTON_PREVIOUS])
            turn_page(f, -1);
        else if (view == f->buttons[BUTTON_NEXT])
            turn_page(f, 1);
        else if (view == f->buttons[BUTTON_RUN])
            pform_accept(f);
        else if (view == f->buttons[BUTTON_CANCEL])
            cancel_form(f);
        else
            return 0;
        return 1;
    }
    // Page Up and Page Down (keys 33 and 34) turn the form's pages wherever the focus is.
    if (event->word[0] == UIEV_KEY && (event->word[3] == 33 || event->word[3] == 34)) {
        turn_page(f, event->word[3] == 33 ? -1 : 1);
        event->word[7] = 1;
        return 1;
    }
    if (event->word[0] == UIEV_POPLIST_VALUE && f->destype_entry < f->field_count &&
        view == f->fields[f->destype_entry].item) {
        pform_destype_changed(f);
        return 1;
    }
    if (event->word[0] == UIEV_EXPOSE && view == f->form_view && f->page_group) {
        vg_view_transform t{};
        t.x_numerator = dpi_x(f);
        t.x_denominator = 8192;
        t.y_numerator = dpi_y(f);
        t.y_denominator = 8192;
        const vg_rect area{0, 0, 1 << 30, 1 << 30};
        vg_draw(&f->page->graphics, f->page_group, &area, &t);
        return 1;
    }
    if (event->word[0] == UIEV_WIN_CLOSED) {
        finish_form(f, 0);
        return 1;
    }
    return 0;
}

int32_t build_items(pform_record *f, defhandle *form_h)
{
    run_context *rc = f->rc;
    auto *form = lock<defobj_param_form>(rc, form_h);
    if (!form)
        return 1;
    std::vector<defhandle *> fields;
    for (int32_t i = 0; form->lists[DEFFORM_FIELDS] && i < calpnitems(rc->ca, form->lists[DEFFORM_FIELDS]); ++i)
        fields.push_back(reinterpret_cast<defhandle *>(calpitem(rc->ca, form->lists[DEFFORM_FIELDS], i)));
    const int32_t page_height = form->form_hgt;
    defmem_unlock(rc, form_h);
    // The fields' font is looked up once, for the shell when there is one.
    if (shell_record *shell = rc->ui_shell) {
        if (!shell->lovparam_font)
            shell->lovparam_font = shell_lookup_resource_font(rc, "ymbf_lovparam", 0, nullptr);
        f->field_font = shell->lovparam_font;
    } else {
        f->field_font = shell_lookup_resource_font(rc, "ymbf_lovparam", 0, nullptr);
    }
    // Tab order: by y, then x.
    auto position = [&](defhandle *h) {
        auto *o = lock<defobj_header>(rc, h);
        std::pair<int32_t, int32_t> p{o ? o->y : 0, o ? o->x : 0};
        if (o)
            defmem_unlock(rc, h);
        return p;
    };
    std::stable_sort(fields.begin(), fields.end(), [&](defhandle *a, defhandle *b) { return position(a) < position(b); });
    f->fields = static_cast<pform_entry *>(rmem_alloc(rc, sizeof(pform_entry) * std::max<size_t>(fields.size(), 1)));
    if (!f->fields)
        return 1;
    f->field_count = int32_t(fields.size());
    f->destype_entry = f->desname_entry = f->field_count;
    ut_context *tk = toolkit(rc);
    for (int32_t i = 0; i < f->field_count; ++i) {
        pform_entry &e = f->fields[i];
        e = {};
        e.rc = rc;
        e.form = f;
        e.field = fields[size_t(i)];
        auto *o = lock<defobj_header>(rc, e.field);
        if (!o)
            return 1;
        uint32_t source = 0;
        defobj_stored_int_get(rc, o, "SOURCE_ID", &source);
        const int32_t page = page_height > 0 ? std::max<int32_t>(1, o->y / page_height + 1) : 1;
        e.page = uint16_t(o->page ? o->page : page);
        ui_view_attrs place{};
        place.mask = UIVA_POSITION | UIVA_SIZE;
        if (f->field_font) {
            place.mask |= UIVA_FONT;
            place.font = f->field_font;
        }
        place.x = int16_t(pixels(o->x, dpi_x(f)));
        place.y = int16_t(pixels(o->y - (e.page - 1) * page_height, dpi_y(f)));
        place.width = int16_t(std::max(1, pixels(o->wd, dpi_x(f))));
        place.height = int16_t(std::max(1, pixels(o->ht, dpi_y(f))));
        defmem_unlock(rc, e.field);
        e.parameter = source ? defobj_find_by_id(rc, rc->current_module, source) : nullptr;
        e.parameter_id = source;
        const std::string value = current_value(rc, e.parameter);
        if (const choice_list *c = choices_of(source)) {
            std::vector<std::string> texts;
            for (int32_t k = 0; k < c->count; ++k)
                texts.push_back(msg_text(rc, c->messages[k]));
            const int32_t chosen = std::max(0, fe_match_message_choice(rc, value.c_str(), c->messages, c->count));
            e.item = make_poplist(rc, f->form_view, &place, texts, chosen, false);
        } else if (auto *col = lock<defobj_column>(rc, e.parameter)) {
            e.item = col->source == 3 ? make_value_list(&e, f->form_view, &place, col, value) : nullptr;
            if (!e.item) {
                ui_field_attrs a{};
                a.mask = UIFIA_MAXLEN | UIFIA_EDITABLE;
                a.maxlen = int32_t(std::min<uint32_t>(col->width ? col->width : 32768, 32768));
                a.editable = 1;
                const size_t chars = ls_char_count(value.data(), value.size(), &rc->ca->langp->handle, rc->ca->global.env);
                const std::string shown = col->width == 0 || chars <= col->width ? value : std::string();
                a.mask |= UIFIA_VALUE;
                a.value = ui_text(shown);
                e.item_kind = 1;
                e.item = uific(tk, f->form_view, &place, &a);
            }
            defmem_unlock(rc, e.parameter);
        } else {
            ui_field_attrs a{};
            a.mask = UIFIA_EDITABLE;
            a.editable = 1;
            e.item_kind = 1;
            e.item = uific(tk, f->form_view, &place, &a);
        }
        if (!e.item)
            return item_failure(rc);
        ui_view_attrs colours{};
        colours.mask = UIVA_FOREGROUND | UIVA_BACKGROUND;
        colours.foreground = uiwsfc(tk, 0, 0, 0);
        colours.background = uiwsfc(tk, 0xFFFF, 0xFFFF, 0xFFFF);
        uivws(tk, e.item, &colours);
        if (source == PARAM_DESTYPE)
            f->destype_entry = i;
        if (source == PARAM_DESNAME)
            f->desname_entry = i;
    }
    // An empty DESNAME on a printer run shows the printer's name.
    if (f->desname_entry < f->field_count) {
        const std::string destype = f->destype_entry < f->field_count ? item_value(&f->fields[f->destype_entry])
                                                                       : std::string();
        char *t = pform_field_get_text(rc, f->fields[f->desname_entry].item);
        const bool empty = !t || !*t;
        fe_free_string(rc, &t);
        if (empty && defobj_compare_texts(rc, destype.c_str(), msg_text(rc, CHOICE_PRINTER)) == 0)
            pform_destype_changed(f);
    }
    return 0;
}

int32_t build_window(pform_record *f, defhandle *form_h)
{
    run_context *rc = f->rc;
    ut_context *tk = toolkit(rc);
    int32_t width = 600, height = 400;
    if (auto *form = lock<defobj_param_form>(rc, form_h)) {
        width = pixels(form->form_wid, dpi_x(f));
        height = pixels(form->form_hgt, dpi_y(f));
        defmem_unlock(rc, form_h);
    }
    static const int32_t labels[4] = {10301, 10300, 10336, 10307};
    f->scroll_bar = 16;
    f->button_width = 90;
    f->button_height = 24;
    const int32_t window_width = std::min(width + f->scroll_bar, 1024);
    const int32_t window_height = std::min(height + f->scroll_bar + f->button_height, 768);
    f->window = uiwnzCreateDialog(tk, msg_text(rc, K25_RUNTIME_PARAMETER_FORM), window_width, window_height);
    // The colours of the shell's main window, through the document's display palette when
    // its displays made one.
    if (f->window && rc->ui_shell && rc->ui_shell->current && rc->ui_shell->current->palette) {
        ui_window_attrs colours{};
        disp_window_colors(rc, &colours, rc->ui_shell->current->palette);
        if (colours.mask)
            uiwns(tk, f->window, &colours);
    }
    if (!f->window)
        return item_failure(rc);
    f->content = uiwnzContentView(f->window);
    for (int32_t i = 0; i < 4; ++i) {
        const std::string label = msg_text(rc, labels[i]);
        f->buttons[i] = pform_push_button(rc, f->content, f->button_width * i, 0, f->button_width, f->button_height,
                                          label.c_str(), form_event, f);
        if (!f->buttons[i])
            return MSG_NO_ITEM;
    }
    const int32_t view_width = window_width - f->scroll_bar;
    const int32_t view_height = window_height - f->scroll_bar - f->button_height;
    f->form_view = pform_drawn_view(rc, f->content, 0, f->button_height, view_width, view_height, form_event, f, 0, 0);
    if (!f->form_view)
        return MSG_NO_ITEM;
    // Black on light grey, as the page around the fields.
    ui_view_attrs colours{};
    colours.mask = UIVA_FOREGROUND | UIVA_BACKGROUND;
    colours.foreground = uiwsfc(tk, 0, 0, 0);
    colours.background = uiwsfc(tk, 0xC000, 0xC000, 0xC000);
    uivws(tk, f->content, &colours);
    uivws(tk, f->form_view, &colours);
    // The bars run over the form's whole size; their thumb is the part in view.
    const int32_t across[4] = {0, 0, std::max(width, view_width), view_width};
    const int32_t down[4] = {0, 0, std::max(height, view_height), std::max(height, view_height)};
    f->horizontal = pform_scroll_bar(rc, f->content, 1, f->form_view, across, form_event, f);
    f->vertical = pform_scroll_bar(rc, f->content, 0, f->form_view, down, form_event, f);
    if (!f->horizontal || !f->vertical)
        return MSG_NO_ITEM;
    if (int32_t e = pform_set_item_geometry(rc, f->vertical, view_width, f->button_height, f->scroll_bar, view_height))
        return e;
    if (int32_t e = pform_set_item_geometry(rc, f->horizontal, 0, window_height - f->scroll_bar, view_width,
                                            f->scroll_bar))
        return e;
    return 0;
}

// The default form for a report without one: generated from the parameters the data model
// does not leave off, with the module's flag words and the form's page count kept.
int32_t generate(pform_record *f, defhandle *form_h)
{
    run_context *rc = f->rc;
    auto *m = lock<defobj_module>(rc, rc->current_module);
    if (!m)
        return 1;
    f->saved_flags = m->h.flags;
    f->saved_state = m->h.state;
    ca_list *columns = m->kind_lists[DEFK_COLUMN];
    defmem_unlock(rc, rc->current_module);
    auto *form = lock<defobj_param_form>(rc, form_h);
    f->saved_pages = form ? form->page_tot : 1;
    if (form)
        defmem_unlock(rc, form_h);
    ca_list *parameters = calpcreate(rc->ca, 0, nullptr);
    for (int32_t i = 0; parameters && columns && i < calpnitems(rc->ca, columns); ++i) {
        auto *h = reinterpret_cast<defhandle *>(calpitem(rc->ca, columns, i));
        auto *c = lock<defobj_column>(rc, h);
        const bool take = c && (c->source == 2 || c->source == 3) && !(c->flags & 0x80) && !(c->h.state & DEFS_DETACHED);
        if (c)
            defmem_unlock(rc, h);
        if (take)
            calpinsert(rc->ca, parameters, -2, reinterpret_cast<uintptr_t>(h));
    }
    // The form made for this run is no edit of the report: a run going on (the designer's,
    // whose form stays open beside it) must not take it for a change that stops its run button.
    const uint8_t changed_since_run = rc->run_record & RUN_RECORD_CHANGED;
    ca_list *generated = parameters ? pform_generate_default_form(rc, &f->display, parameters, nullptr, 1, 1) : nullptr;
    rc->run_record = uint8_t((rc->run_record & ~RUN_RECORD_CHANGED) | changed_since_run);
    if (parameters)
        calpdestroy(rc->ca, parameters);
    form = lock<defobj_param_form>(rc, form_h);
    if (form) {
        f->page_count = form->page_tot;
        form->page_tot = f->saved_pages;
        defmem_unlock(rc, form_h);
    }
    if ((m = lock<defobj_module>(rc, rc->current_module))) {
        m->h.flags = f->saved_flags;
        m->h.state = f->saved_state;
        defmem_unlock(rc, rc->current_module);
    }
    if (!generated)
        return 1;
    calpdestroy(rc->ca, generated);
    f->generated = 1;
    return 0;
}

bool has_objects(run_context *rc, defhandle *form_h)
{
    auto *form = lock<defobj_param_form>(rc, form_h);
    if (!form)
        return false;
    const bool any = (form->lists[DEFFORM_FIELDS] && calpnitems(rc->ca, form->lists[DEFFORM_FIELDS])) ||
                     (form->lists[DEFFORM_BOILERPLATE] && calpnitems(rc->ca, form->lists[DEFFORM_BOILERPLATE]));
    defmem_unlock(rc, form_h);
    return any;
}

void free_form(run_context *rc, pform_record *f)
{
    if (f->page) {
        if (f->page_group)
            vg_destroy(&f->page->graphics, f->page_group);
        vgulvg(&f->page->graphics);
        delete f->page;
    }
    for (int32_t i = 0; f->fields && i < f->field_count; ++i)
        if (f->fields[i].lov_kind == 3)
            pform_lov_free_texts(rc, f->fields[i].values);
    rmem_free(rc, f->fields);
    if (f->printer)
        uiprd(toolkit(rc), f->printer);
    if (f->generated) {
        pform_remove_default_form(rc);
        if (auto *m = lock<defobj_module>(rc, rc->current_module)) {
            m->h.flags = f->saved_flags;
            m->h.state = f->saved_state;
            defmem_unlock(rc, rc->current_module);
        }
    }
}

}  // namespace

void pform_show_page(run_context *rc, pform_display *, pform_record *f, uint16_t page)
{
    f->current_page = page;
    vg_context *ctx = &f->page->graphics;
    if (f->page_group)
        vg_destroy(ctx, f->page_group);
    f->page_group = nullptr;
    gob_create_base_object(ctx, 0, VG_CLASS_GROUP, &f->page_group);
    defhandle *form_h = form_of(rc);
    auto *form = lock<defobj_param_form>(rc, form_h);
    std::vector<vg_object *> made;
    if (form && f->page_group) {
        const int32_t page_height = form->form_hgt;
        ca_list *list = form->lists[DEFFORM_BOILERPLATE];
        for (int32_t i = 0; list && i < calpnitems(rc->ca, list); ++i) {
            auto *h = reinterpret_cast<defhandle *>(calpitem(rc->ca, list, i));
            auto *b = lock<defobj_boilerplate>(rc, h);
            if (!b)
                continue;
            const int32_t on_page = page_height > 0 ? b->h.y / page_height + 1 : 1;
            const int32_t cls = disp_kind_graphics_class(nullptr, b->type);
            vg_object *o = nullptr;
            if (b->h.kind == DEFK_BOILERPLATE && on_page == page && cls &&
                gob_create_base_object(ctx, 0, uint8_t(cls), &o) < 0xC0000000u && o) {
                defmem_unlock(rc, h);
                if (disp_kind_callback_b(rc, &f->display, h, o, cls) < 0xC0000000u) {
                    const vg_point up{0, -(page - 1) * page_height};
                    vg_move(ctx, o, &up);
                    made.push_back(o);
                } else {
                    vg_destroy(ctx, o);
                }
                continue;
            }
            defmem_unlock(rc, h);
        }
        defmem_unlock(rc, form_h);
    }
    if (f->page_group && !made.empty())
        vgogsa(ctx, f->page_group, made.data(), int32_t(made.size()), -1);
    ut_context *tk = toolkit(rc);
    for (int32_t i = 0; i < f->field_count; ++i) {
        if (f->fields[i].page == page)
            uivwmp(tk, f->fields[i].item);
        else
            uivwun(tk, f->fields[i].item);
    }
    if (f->form_view)
        uivwup(tk, f->form_view);
}

namespace {

// Whether the form has a DESNAME field and its DESTYPE (the field, else the run's value) is
// the printer.
bool names_a_printer(pform_record *f)
{
    if (f->desname_entry >= f->field_count)
        return false;
    run_context *rc = f->rc;
    std::string destype;
    if (f->destype_entry < f->field_count) {
        destype = item_value(&f->fields[f->destype_entry]);
    } else {
        const char *v = run_param_get(rc, rc->current_module, msg_text(rc, K25_DESTYPE));
        destype = v ? v : "";
    }
    return defobj_compare_texts(rc, destype.c_str(), msg_text(rc, CHOICE_PRINTER)) == 0;
}

}  // namespace

void pform_destype_changed(pform_record *f)
{
    if (!names_a_printer(f))
        return;
    if (const char *name = printer_name(f))
        item_field_set_text(f->rc, f->fields[f->desname_entry].item, name);
}

void pform_take_printer(pform_record *f, const char *name)
{
    if (f && name && names_a_printer(f))
        item_field_set_text(f->rc, f->fields[f->desname_entry].item, name);
}

int32_t pform_accept(pform_record *f)
{
    run_context *rc = f->rc;
    if (changed_since_run(f))
        return 0;
    std::vector<std::string> values(size_t(f->field_count));
    for (int32_t i = 0; i < f->field_count; ++i) {
        pform_entry &e = f->fields[i];
        if (!e.parameter)
            continue;
        values[size_t(i)] = item_value(&e);
        if (!pform_convert_field_value(rc, e.parameter, values[size_t(i)].c_str())) {
            if (e.item_kind == 1)
                item_field_set_text(rc, e.item, trimmed(values[size_t(i)]).c_str());
            return 0;
        }
    }
    for (int32_t i = 0; i < f->field_count; ++i) {
        pform_entry &e = f->fields[i];
        if (e.parameter && !rtparam_validate_value(rc, e.parameter, values[size_t(i)].c_str())) {
            if (e.item_kind == 1)
                item_field_set_text(rc, e.item, trimmed(values[size_t(i)]).c_str());
            return 0;
        }
    }
    if (!f->modal && f->dispatch) {
        f->accepted = 1;
        f->dispatch(rc, f);
        return 1;
    }
    finish_form(f, 1);
    return 1;
}

pform_record *pform_run(run_context *rc, int32_t modal)
{
    ut_context *tk = toolkit(rc);
    defhandle *form_h = form_of(rc);
    if (!tk || !form_h)
        return nullptr;
    auto *f = static_cast<pform_record *>(rmem_alloc(rc, sizeof(pform_record)));
    if (!f)
        return nullptr;
    std::memset(static_cast<void *>(f), 0, sizeof *f);
    f->rc = rc;
    f->modal = modal;
    f->current_page = 1;
    f->page = new fmt_page_context{};
    fmt_page_graphics_init(f->page, tk, rc);
    f->page->graphics.dpi_x = f->page->graphics.dpi_y = 96;
    pform_display_init(&f->display, &f->page->graphics, pform_default_form_font(rc, tk));
    if (auto *form = lock<defobj_param_form>(rc, form_h)) {
        f->page_count = form->page_tot ? form->page_tot : 1;
        defmem_unlock(rc, form_h);
    }
    // Output to anything but the screen is laid out for the printer: it must be there.
    const std::string destype_name = msg_text(rc, K25_DESTYPE);
    const char *destype = run_param_get(rc, rc->current_module, destype_name.c_str());
    int32_t status = 0;
    if (destype && *destype && fe_match_message_choice(rc, destype, kChoices[0].messages, 1) != 0 && !printer_name(f))
        status = MSG_NO_PRINTER;
    // Every field shows one live parameter, or the form is not shown.
    if (status == 0)
        if ((status = pform_validate_fields(rc, rc->current_module)))
            err_report_message(rc, status, nullptr);
    if (status == 0)
        status = has_objects(rc, form_h) ? 0 : generate(f, form_h);
    if (status == 0)
        status = build_window(f, form_h);
    if (status == 0)
        status = build_items(f, form_h);
    if (status != 0) {
        if (f->window)
            uiwnzCloseWindow(tk, f->window);
        f->window = nullptr;
        free_form(rc, f);
        rmem_free(rc, f);
        // A refusal already said (no printer, a field without its parameter) leaves nothing
        // pending, which would be said once more as an unknown error.
        if (rc->pending_flags & ERR_PENDING_SET)
            err_report_pending(rc);
        return nullptr;
    }
    item_view_set_callback(rc, f->content, form_event, f);
    uiwnzSetCallback(f->window, form_event, f);
    // In the shell the window is the current document's, found by its kind (103, or 107 when
    // modal) and closed with the document.
    if (rc->ui_shell && rc->ui_shell->current) {
        f->document = rc->ui_shell->current;
        f->document->parameter_form = f;
        if (shell_open_window(rc, f->window, modal ? 107 : 103, f->document, nullptr, 10045, close_from_shell, f,
                              nullptr, nullptr) != 0) {
            f->document->parameter_form = nullptr;
            f->document = nullptr;
            pform_close(rc, f);
            if (modal)
                rmem_free(rc, f);
            return nullptr;
        }
    }
    pform_show_page(rc, &f->display, f, 1);
    set_paging_buttons(f);
    uivwmt(tk, f->content);
    uifst(tk, f->buttons[BUTTON_RUN]);
    if (!modal)
        return f;
    uiwnru(tk, f->window);
    return f;
}

void pform_close(run_context *rc, pform_record *f)
{
    if (!f)
        return;
    if (f->document) {
        shell_release_window(rc, f->window, f->document);
        f->document->parameter_form = nullptr;
    }
    f->document = nullptr;
    if (f->window)
        uiwnzCloseWindow(toolkit(rc), f->window);
    f->window = nullptr;
    free_form(rc, f);
    if (!f->modal)
        rmem_free(rc, f);
}

int32_t pform_run_before_report(run_context *rc)
{
    ut_context *tk = toolkit(rc);
    // The window system runs for the form when nobody started it before.
    const bool own_windows = shell_start_run_windows(tk) != 0;
    pform_record *f = pform_run(rc, 1);
    const int32_t accepted = f ? f->accepted : -1;
    if (f) {
        pform_close(rc, f);
        rmem_free(rc, f);
    }
    if (own_windows)
        uiwssh(tk);
    return accepted;
}
