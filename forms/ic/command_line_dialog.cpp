// The runtime's command-line dialog: the module file with a browse button, then one row per
// keyword of the runtime (a check box, a text field or a pop-up list of its choices) in a
// scrolled panel, and the accept and cancel buttons. Accepting reads every row back, joins the
// user name, password and database rows into one connect text, and makes the argument words of
// a command line from what was entered.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

#include "icdlg.h"
#include "ifz.h"
#include "kolvane.h"
#include "kolvane_controls.h"
#include "kolvane_dialogs.h"
#include "sif.h"

namespace {

// The caption message of the connect row: the two rows after it hold the password and the
// database.
constexpr uint32_t kConnectCaption = 972;

std::string message(hicgc c, uint32_t number)
{
    char buffer[123];
    size_t length = 0;
    const char *text = icgc_message_text(c, number, buffer, sizeof buffer, &length);
    return text ? std::string(text, length) : std::string();
}

std::string field_text(ut_context *tk, ui_view *field)
{
    ui_field_attrs a{};
    a.mask = UIFIA_VALUE;
    if (!field || uifig(tk, field, &a) != 0) return {};
    std::string text;
    if (a.value.text) text.assign(a.value.text, a.value.length < 0 ? std::strlen(a.value.text) : size_t(a.value.length));
    uifif(tk, &a);
    return text;
}

void put_text(ut_context *tk, ui_view *field, const std::string &text)
{
    ui_field_attrs a{};
    a.mask = UIFIA_VALUE;
    a.value = ui_string{const_cast<char *>(text.c_str()), -1, 0};
    uifis(tk, field, &a);
}

// The browse button: the file-open dialog of the toolkit, its choice put into the file field.
void browse(icdlg_param *d)
{
    ut_context *tk = d->context->application;
    char filter[160];
    if (d->run_only)
        std::snprintf(filter, sizeof filter, "Merrow (*.%s)|*.%s|All Files (*.*)|*.*|", "fmx", "fmx");
    else
        std::snprintf(filter, sizeof filter,
                      "Merrow (*.%s)|*.%s|Menus (*.%s)|*.%s|Libs (*.%s)|*.%s|All Files (*.*)|*.*|", "fmb", "fmb", "mmb",
                      "mmb", "doz", "doz");
    ui_file_dialog_attrs a{};
    a.mask = UIFDA_TYPE | UIFDA_FILETYPE;
    a.type = 1;
    a.filetype = ui_string{filter, -1, 0};
    ui_file_dialog *dialog = uifdc(tk, &a);
    if (!dialog) return;
    int32_t cancelled = 0;
    if (uifdru(tk, dialog, &cancelled) == 0 && !cancelled) {
        ui_file_dialog_attrs chosen{};
        chosen.mask = UIFDA_PATH;
        if (uifdg(tk, dialog, &chosen) == 0 && chosen.path.text) {
            put_text(tk, d->file, std::string(chosen.path.text, chosen.path.length < 0 ? std::strlen(chosen.path.text)
                                                                                        : size_t(chosen.path.length)));
            uifdf(tk, &chosen);
        }
    }
    uifdd(tk, dialog);
}

void finish(icdlg_param *d, int32_t result)
{
    ut_context *tk = d->context->application;
    if (result == 1) {
        d->file_name = field_text(tk, d->file);
        for (icdlg_param_entry &e : d->entries) {
            if (e.kind == 1) {
                ui_checkbox_attrs a{};
                a.mask = UICBA_VALUE;
                if (uicbg(tk, e.check, &a) == 0) e.checked = a.value == 1;
            } else if (e.kind == 2) {
                e.value = field_text(tk, e.field);
            } else if (e.kind == 4) {
                e.value = e.chosen >= 0 && size_t(e.chosen) < e.choices.size() ? e.choices[size_t(e.chosen)] : "";
            }
        }
        // The connect row takes the password and the database with it: user/password@database.
        for (size_t i = 0; i + 2 < d->entries.size(); ++i) {
            icdlg_param_entry &e = d->entries[i];
            if (e.kind != 2 || e.caption_message != kConnectCaption) continue;
            const std::string &password = d->entries[i + 1].value, &database = d->entries[i + 2].value;
            if (!password.empty()) e.value += "/" + password;
            if (!database.empty()) e.value += "@" + database;
        }
    }
    d->result = result;
    uiwnzEndModal(tk, d->window);
}

int dialog_event(ut_context *, ui_event *event, void *data)
{
    auto *d = static_cast<icdlg_param *>(data);
    if (!d || d->result) return 0;
    const auto *view = reinterpret_cast<ui_view *>(event->word[1]);
    switch (event->word[0]) {
    case UIEV_BUTTON_PRESSED:
        if (view == d->accept) finish(d, 1);
        else if (view == d->cancel) finish(d, 2);
        else if (view == d->browse) browse(d);
        return 1;
    case UIEV_POPLIST_VALUE:
        for (icdlg_param_entry &e : d->entries)
            if (e.list == view) e.chosen = int32_t(event->word[2]);
        return 1;
    case UIEV_WIN_CLOSED:
        finish(d, 2);
        return 1;
    case UIEV_WIN_SHOWN:
        uifst(d->context->application, d->file);
        return 0;
    default:
        return 0;
    }
}

// The entries of the keyword rows: 1 for a check option that starts neither on nor off.
int32_t make_entries(hicgc c, const icdlg_param_request *q, icdlg_param *d)
{
    for (int32_t r = 0; r < q->row_count; ++r) {
        const ifk_keyword_row &row = q->rows[r];
        icdlg_param_entry e;
        e.kind = int32_t(row.field_kind & ~IFK_FIELD_HIDDEN);
        e.hidden = (row.field_kind & IFK_FIELD_HIDDEN) != 0;
        if (e.kind != 1 && e.kind != 2 && e.kind != 4) continue;
        e.keyword = message(c, row.keyword);
        e.caption_message = row.prompt;
        e.caption = message(c, row.prompt);
        if (e.kind == 1) {
            if (row.fallback != 900 && row.fallback != 901) return 1;
            e.checked = row.fallback == 900;
        } else if (row.fallback != 914) {
            e.value = message(c, row.fallback);
        }
        for (uint32_t k = 0; k < row.allowed_count && k < 3; ++k) {
            e.choices.push_back(message(c, row.allowed[k]));
            if (e.kind == 4 && row.allowed[k] == row.fallback) e.chosen = int32_t(k);
        }
        d->entries.push_back(std::move(e));
    }
    return 0;
}

}  // namespace

int32_t icdlg_param_create(hicgc c, const icdlg_param_request *q, icdlg_param **out)
{
    *out = nullptr;
    ut_context *tk = c->application;
    if (!tk) return 1;
    auto *d = new (std::nothrow) icdlg_param;
    if (!d) return 7;
    d->context = c;
    d->file_keyword = q->file_keyword ? q->file_keyword : "";
    d->on_text = q->on_text ? q->on_text : "";
    d->off_text = q->off_text ? q->off_text : "";
    d->run_only = q->run_only;
    if (make_entries(c, q, d) != 0) {
        delete d;
        return 1;
    }
    const int32_t cw = c->cell_width > 0 ? c->cell_width : 8, ch = c->cell_height > 0 ? c->cell_height : 16;
    const int32_t width = q->width > 0 ? q->width : 600, height = q->height > 0 ? q->height : 400;
    d->window = uiwnzCreateDialog(tk, q->title ? q->title : "", width, height);
    if (!d->window) {
        delete d;
        return 1;
    }
    uiwnzSetCallback(d->window, dialog_event, d);
    ui_view *content = uiwnzContentView(d->window);
    ui_view_attrs v{};
    v.mask = UIVA_CALLBACK | UIVA_POSITION | UIVA_SIZE;
    v.callback = dialog_event;
    v.user_data = d;
    // A right-to-left operator sees every control where its mirror image on its parent's width
    // (the dialog's, or the scrolled panel's content) would stand.
    const bool mirrored = c->right_to_left && ls_is_bidirectional(&c->language);
    int32_t across = width;
    const auto place = [&](int32_t x, int32_t y, int32_t w, int32_t h) {
        ui_view_attrs a = v;
        a.x = int16_t(mirrored ? across - x - w : x), a.y = int16_t(y), a.width = int16_t(w), a.height = int16_t(h);
        return a;
    };
    const auto label = [&](ui_view *parent, const std::string &text, const ui_view_attrs &a) {
        ui_label_attrs l{};
        l.mask = UILBA_LABEL;
        l.label = ui_string{const_cast<char *>(text.c_str()), -1, 0};
        return uilbc(tk, parent, &a, &l);
    };
    const int32_t row = ch * 3 / 2, margin = cw;
    const int32_t caption_width = 20 * cw;
    // The file row.
    ui_view_attrs a = place(margin, ch / 2, caption_width, ch);
    d->caption = label(content, q->file_caption ? q->file_caption : "", a);
    ui_field_attrs file{};
    file.mask = UIFIA_MAXLEN | UIFIA_VALUE;
    file.maxlen = 100;
    file.value = ui_string{const_cast<char *>(q->file_default ? q->file_default : ""), -1, 0};
    const int32_t browse_width = 12 * cw;
    const int32_t file_width = width - caption_width - browse_width - 4 * margin;
    a = place(margin + caption_width, ch / 2, file_width > 10 * cw ? file_width : 10 * cw, ch * 5 / 4);
    d->file = uific(tk, content, &a, &file);
    ui_pushb_attrs b{};
    b.mask = UIPBA_LABEL;
    b.label = ui_string{const_cast<char *>(q->browse_caption ? q->browse_caption : ""), -1, 0};
    a = place(width - browse_width - margin, ch / 2, browse_width, ch * 5 / 4);
    d->browse = uipbc(tk, content, &a, &b);
    // The options: in as many columns of rows as the dialog has room for, else in one column
    // of a scrolled panel.
    const int32_t panel_top = ch / 2 + row + ch / 2, buttons = ch * 2;
    const int32_t room = height - panel_top - buttons - ch;
    const int32_t option_caption = 16 * cw, field_width = 24 * cw;
    const int32_t column_width = option_caption + field_width + 2 * margin;
    const int32_t per_column = room / row > 0 ? room / row : 1;
    const int32_t columns = (width - margin) / column_width > 0 ? (width - margin) / column_width : 1;
    const int32_t count = int32_t(d->entries.size());
    const bool scrolled = count > per_column * columns;
    ui_view *inside = content, *panel = nullptr;
    if (scrolled) {
        ui_scrollbox_attrs sx{};
        sx.mask = UISXA_VSATYPE | UISXA_HSATYPE | UISXA_CONTENT_SIZE;
        sx.vsatype = 2;
        sx.hsatype = 1;
        sx.contentwd = int16_t(width - 2 * margin - 2 * cw);
        sx.contentht = int16_t(count * row + ch / 2);
        a = place(margin, panel_top, width - 2 * margin, room);
        a.mask &= ~0x1u;
        panel = uisxc(tk, content, &a, &sx);
        inside = panel ? uisxgc(tk, panel) : nullptr;
    }
    bool made = inside != nullptr;
    if (scrolled) across = width - 2 * margin - 2 * cw;
    for (int32_t i = 0; i < count && made; ++i) {
        icdlg_param_entry &e = d->entries[size_t(i)];
        const int32_t x = scrolled ? margin : margin + (i / per_column) * column_width;
        const int32_t y = scrolled ? ch / 4 + i * row : panel_top + (i % per_column) * row;
        if (e.kind == 1) {
            ui_checkbox_attrs cb{};
            cb.mask = UICBA_LABEL | UICBA_VALUE;
            cb.label = ui_string{const_cast<char *>(e.caption.c_str()), -1, 0};
            cb.value = e.checked;
            a = place(x, y, option_caption + field_width, ch * 5 / 4);
            e.check = uicbc(tk, inside, &a, &cb);
            made = e.check != nullptr;
        } else {
            a = place(x, y, option_caption, ch);
            e.label = label(inside, e.caption, a);
            a = place(x + option_caption, y, field_width, ch * 5 / 4);
            if (e.kind == 2) {
                ui_field_attrs f{};
                f.mask = UIFIA_MAXLEN | UIFIA_VALUE | UIFIA_SECURE;
                f.maxlen = 100;
                f.value = ui_string{const_cast<char *>(e.value.c_str()), -1, 0};
                f.secure = e.hidden;
                e.field = uific(tk, inside, &a, &f);
                made = e.field != nullptr;
            } else {
                std::vector<ui_string> items;
                for (std::string &choice : e.choices) items.push_back(ui_string{choice.data(), -1, 0});
                ui_poplist_attrs p{};
                p.mask = UIPLA_ITEMS | (e.chosen >= 0 ? UIPLA_VALUEINDEX : 0);
                p.itemcnt = int32_t(items.size());
                p.items = items.data();
                p.valueindex = e.chosen;
                e.list = uiplc(tk, inside, &a, &p);
                made = e.list != nullptr;
            }
        }
    }
    across = width;
    // The buttons: accept (the default) and cancel.
    b.mask = UIPBA_LABEL | UIPBA_ISDEFAULT;
    b.label = ui_string{const_cast<char *>(q->accept ? q->accept : "OK"), -1, 0};
    b.isdefault = 1;
    a = place(width / 2 - 13 * cw, height - buttons, 12 * cw, ch * 5 / 4);
    d->accept = uipbc(tk, content, &a, &b);
    b = ui_pushb_attrs{};
    b.mask = UIPBA_LABEL | UIPBA_ISCANCEL;
    b.label = ui_string{const_cast<char *>(q->cancel ? q->cancel : "Cancel"), -1, 0};
    b.iscancel = 1;
    a = place(width / 2 + cw, height - buttons, 12 * cw, ch * 5 / 4);
    d->cancel = uipbc(tk, content, &a, &b);
    if (!made || !d->caption || !d->file || !d->browse || !d->accept || !d->cancel) {
        icdlg_param_destroy(c, d);
        return 1;
    }
    // Controls are made unmapped: the dialog's whole tree goes on the screen with it, and a
    // scrolled panel's rows, which the panel's content keeps to itself, one by one.
    uivwmt(tk, content);
    if (panel) {
        uivwmp(tk, inside);
        for (icdlg_param_entry &e : d->entries)
            for (ui_view *control : {e.label, e.check, e.field, e.list})
                if (control) uivwmp(tk, control);
    }
    *out = d;
    return 0;
}

int32_t icdlg_param_run(hicgc c, icdlg_param *d)
{
    if (!d || !c->application) return 1;
    const int32_t status = icdlg_run_modal(c, d->window, d->file, &d->result);
    if (d->window) icdlg_close_window(c, &d->window);
    return status;
}

int32_t icdlg_param_result(hicgc, const icdlg_param *d) { return d ? d->result : 2; }

int32_t icdlg_param_arguments(hicgc, icdlg_param *d, int32_t *count, char ***vector)
{
    if (!d) return 1;
    d->words.clear();
    d->words.push_back("program");
    d->words.push_back(d->file_keyword + "=" + d->file_name);
    for (const icdlg_param_entry &e : d->entries) {
        if (e.kind == 1)
            d->words.push_back(e.keyword + "=" + (e.checked ? d->on_text : d->off_text));
        else if (!e.value.empty())
            d->words.push_back(e.keyword + "=" + e.value);
    }
    d->vector.clear();
    for (std::string &word : d->words) d->vector.push_back(word.data());
    *count = int32_t(d->vector.size());
    *vector = d->vector.data();
    return 0;
}

void icdlg_param_destroy(hicgc c, icdlg_param *d)
{
    if (!d) return;
    if (d->window) icdlg_close_window(c, &d->window);
    // The connect text and the password rows are wiped before they go.
    for (icdlg_param_entry &e : d->entries) std::fill(e.value.begin(), e.value.end(), '\0');
    for (std::string &word : d->words) std::fill(word.begin(), word.end(), '\0');
    delete d;
}
