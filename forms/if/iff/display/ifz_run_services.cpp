// The dialogs the form runs ask through: a question with two or three answers, the question
// whether to save a block's changes, a number to confirm, a text to enter, a block to choose,
// and acknowledgements; the hint line that tells the keys of the mode the operator is in;
// and the expressions and defaults a form run has the database work
// out. Headless the operator's answers are the host's (`ifz_operator_answers`); without one
// a question takes its default.
#include <cstdio>
#include <cstring>
#include <string>
#include <strings.h>
#include <vector>

#include "iffix.h"
#include "iftbf.h"
#include "ifkzqn.h"
#include "ifz.h"
#include "iq.h"
#include "ifzmac.h"
#include "iftmnu_menus.h"
#include "item_events.h"
#include "it.h"
#include "icrg.h"
#include "kolvane.h"
#include "win.h"

namespace {

// A row of the hint kinds: the message and the two key functions it names (the first falls
// back to another function when it has no key).
struct hint_row {
    int32_t kind;
    uint32_t message;
    int32_t first, fallback, second;
};
constexpr hint_row kHints[] = {
    {2, 2531, 77, 75, 32}, {3, 2532, 1, 75, 32},   {4, 2540, 36, 36, 32}, {7, 2540, 36, 36, 32},
    {5, 2541, 36, 36, 32}, {6, 2542, 36, 36, 32},  {8, 2547, 36, 36, 32}, {14, 2547, 36, 36, 32},
    {10, 2538, 36, 36, 32}, {11, 2543, 1, 1, 27}, {12, 2545, 36, 36, 32},
};

void set_hint(hicgc common, const char *text)
{
    // The hint line holds 78 characters.
    std::snprintf(common->console.hint, 79, "%.78s", text ? text : "");
    if (common->console.hint[0]) itcn_set_hint(common, common->console.hint, int32_t(std::strlen(common->console.hint)));
    else itcn_clear_hint(common);
    itcn_refresh(common);
}

}  // namespace

void ifmc_show_hint(pifgc c, int32_t kind)
{
    ifxc *run = c->current_run;
    if ((kind == 2 || kind == 3) && run && run->message_level > 9) kind = 0;
    if (kind == 0 || kind == 1 || kind == 13) {
        const iffi_item *item = run ? run->item : nullptr;
        const bool show = item && item->hint && *item->hint && (kind == 1 || (item->iffi_flg & IFFI_AUTO_HINT));
        set_hint(c->common, show ? item->hint : nullptr);
        return;
    }
    const hint_row *row = nullptr;
    for (const hint_row &r : kHints)
        if (r.kind == kind) row = &r;
    // A question on a Motif console tells its keys by itself.
    if (!row || (kind == 11 && c->common->platform_kind == ICPL_MOTIF)) {
        set_hint(c->common, nullptr);
        return;
    }
    // A key's text may lie in the key maps' one buffer, which the next lookup writes over: the
    // first is copied before the second is looked up.
    const char *found = ifrg_key_text(c, row->first);
    if (!found) found = ifrg_key_text(c, row->fallback);
    const std::string first = found ? found : "";
    const char *second = ifrg_key_text(c, row->second);
    char format[256], text[256];
    const char *message = ifgc_message_text(c, row->message, format, sizeof format, nullptr);
    std::snprintf(text, sizeof text, message && *message ? message : "%s %s", first.c_str(), second ? second : "");
    set_hint(c->common, text);
}

namespace {

bool keeps_busy_display(pifgc c) { return c->current_run && (c->current_run->flags & IFXC_KEEPS_BUSY_DISPLAY); }

}  // namespace

void ifmc_show_working(pifgc c, const char *text)
{
    if (text && *text) itcn_set_message_text(c->common, text, std::strlen(text), 1);
    if (keeps_busy_display(c)) return;
    itcn_show_busy(c->common, 1);
    ifz_sync_window_system(c);
}

int32_t ifmc_clear_busy(pifgc c)
{
    if (keeps_busy_display(c)) return 1;
    itcn_clear_busy(c->common);
    return 0;
}

// The buttons of the engine's questions, as event files name them.
const char *const kQuestionLabels[3] = {"Yes", "No", "Cancel"};

namespace {

// A question on the display: a modal alert of the runtime's toolkit titled as every runtime
// alert, with the three answers, the default one marked; the button pressed (9001 to 9003).
// 0 when there is no display to ask on.
int32_t display_question(pifgc c, const char *question, int32_t default_answer)
{
    hicgc common = c->common;
    ut_context *tk = common ? common->application : nullptr;
    if (!tk || !win_on_display()) return 0;
    char title[123] = "";
    ic_msgfile_text(common, common->message_file, 223, title, sizeof title, nullptr);
    ui_alert_attrs attrs{};
    attrs.mask = UIALA_ICON | UIALA_BUTTONS | UIALA_DEFAULTBUTTON | UIALA_YESLABEL | UIALA_NOLABEL | UIALA_CANCELLABEL |
                 UIALA_MESSAGE | UIALA_TITLE;
    attrs.icon = 2;
    attrs.buttons = 1 | 2 | 4;
    attrs.default_button = default_answer == 1 ? 1 : default_answer == -1 ? 4 : 2;
    attrs.yes_label = ui_string{const_cast<char *>(kQuestionLabels[0]), -1, 0};
    attrs.no_label = ui_string{const_cast<char *>(kQuestionLabels[1]), -1, 0};
    attrs.cancel_label = ui_string{const_cast<char *>(kQuestionLabels[2]), -1, 0};
    attrs.message = ui_string{const_cast<char *>(question ? question : ""), -1, 0};
    attrs.title = ui_string{title, -1, 0};
    ui_alert *alert = uialc(tk, &attrs);
    if (!alert) return 0;
    // A modal question is up while the operator answers.
    const bool was_up = (common->icgc_flg & ICGC_MODAL_UP) != 0;
    common->icgc_flg |= ICGC_MODAL_UP;
    ifkint_sync_screen(c, 0);
    int32_t answer = 0;
    const int32_t ran = uialru(tk, alert, &answer);
    if (!was_up) common->icgc_flg &= ~ICGC_MODAL_UP;
    uiald(tk, alert);
    // The keyboard goes back to the form the question came from.
    iw_return_focus(c);
    // A question the operator saw but did not answer (its run ended under it) keeps the form as
    // it is: taking it as No would drop what the operator typed.
    if (ran != 0 || (answer != 1 && answer != 2 && answer != 4)) return 9003;
    return answer == 1 ? 9001 : answer == 2 ? 9002 : 9003;
}

}  // namespace

int32_t ifz_display_text_entry(pifgc c, const char *prompt, std::string *text)
{
    hicgc common = c->common;
    if (!common || !common->application || !win_on_display() || (c->ifgc_flg & IFGC_PLAYING)) return 1;
    char title[64] = "";
    ic_msgfile_text(common, common->message_file, 313, title, sizeof title, nullptr);
    itbt_editor_request r{};
    const int32_t cell = common->cell_width > 0 ? common->cell_width : 8;
    r.text_width = 60 * cell;
    r.text_height = common->cell_height > 0 ? common->cell_height : 16;
    int32_t width = 0, height = 0;
    itbt_dialog_outer_size(common, r.text_width, r.text_height, &width, &height, 0, prompt && *prompt);
    r.width = int16_t(width), r.height = int16_t(height);
    r.x = int16_t((common->display_metrics[0] - width) / 2), r.y = int16_t((common->display_metrics[1] - height) / 2);
    r.title = title;
    r.title_length = int32_t(std::strlen(title));
    r.prompt = prompt && *prompt ? prompt : nullptr;
    r.prompt_length = r.prompt ? int32_t(std::strlen(prompt)) : 0;
    r.text = text->data();
    r.text_length = int32_t(text->size());
    r.maximum_length = 200;
    r.clear = 1;
    r.modal = 1;
    r.key_group = 1;
    r.no_search = 1;
    // Right to left the dialog reads as the form does.
    r.direction = c->ifgc_cfm ? iffm_form_attr(c, c->ifgc_cfm, 54) : 1;
    itbt_editor_dialog *dialog = nullptr;
    if (itbt_editor_dialog_create(common, &r, &dialog) != 0 || !dialog) return 1;
    const bool was_up = (common->icgc_flg & ICGC_MODAL_UP) != 0;
    common->icgc_flg |= ICGC_MODAL_UP;
    itbt_editor_dialog_show(dialog);
    if (!was_up) common->icgc_flg &= ~ICGC_MODAL_UP;
    int32_t cancelled = 1;
    if (itbt_editor_dialog_test_flag(dialog, 0x02)) {
        const char *entered = nullptr;
        int32_t length = 0;
        itbt_editor_dialog_result(dialog, &entered, &length);
        text->assign(entered ? entered : "", entered ? size_t(length) : 0);
        cancelled = 0;
    }
    itbt_editor_dialog_close(dialog);
    iw_return_focus(c);
    return cancelled;
}

int32_t ifz_ask(pifgc c, const char *question, int32_t default_answer)
{
    const int32_t style = default_answer == -1 ? 4 : default_answer == 1 ? 1 : 2;
    ifz_operator &o = ifz_operator_answers;
    ifmc_show_hint(c, 11);
    int32_t button = 0;
    const bool playing = c->recorder && (c->ifgc_flg & IFGC_PLAYING);
    if (playing) {
        // During play the question is answered by the play file's ALERT statement; a statement
        // that names no button leaves the question its default.
        const int32_t pressed = iqfint_replay_alert(c, kQuestionLabels);
        button = pressed == 1 ? 9001 : pressed == 2 ? 9002 : pressed == 4 ? 9003 : 0;
    }
    // On a display the operator answers in a dialog; a batch run, with no one to ask, takes the
    // answer of a dialog that cannot be built: no.
    if (!button && o.ask) button = o.ask(c, question, style, o.data);
    if (!button && playing) button = default_answer == 1 ? 9001 : 9002;
    if (!button) button = display_question(c, question, default_answer);
    if (c->recorder && (c->ifgc_flg & (IFGC_RECORDING | IFGC_STATE_LOG)))
        iqfint_record_alert(c, button >= 9001 && button <= 9003 ? kQuestionLabels[button - 9001] : nullptr);
    ifmc_show_hint(c, 0);
    return button == 9001 ? 1 : button == 9003 ? -1 : 0;
}

int32_t ifz_ask_save_changes(pifgc c, ifbk *block, uint32_t block_flags)
{
    if (block_flags & IFMI_NO_COMMIT) return 0;
    if (block && block->runtime && !block->runtime->changed) return 0;
    if (block_flags & IFMI_DO_COMMIT) return 1;
    char text[512];
    const ifxc *run = c->current_run;
    const char *question =
        ifgc_message_text(c, run && (run->flags2 & IFXC2_NO_COMMIT_QUESTION) ? 2537 : 2512, text, sizeof text, nullptr);
    return ifz_ask(c, question ? question : "", 1);
}

int32_t ifz_confirm_number(pifgc c, int32_t number)
{
    char format[256], question[300];
    const char *text = ifgc_message_text(c, 658, format, sizeof format, nullptr);
    std::snprintf(question, sizeof question, text && *text ? text : "%d", int(number));
    return ifz_ask(c, question, 1) == 1;
}

void ifz_acknowledge(pifgc c, int32_t number, int32_t)
{
    char text[257];
    const char *message = ifgc_message_text(c, uint32_t(number), text, sizeof text, nullptr);
    sif_message_box(message ? message : "");
}

void ifz_show_message_box(pifgc c) { ifz_acknowledge(c, 2502, 1); }
void ifz_show_note(pifgc c) { ifz_acknowledge(c, 2503, 1); }

size_t ifz_enter_text(pifgc c, char **out, const char *prompt)
{
    *out = nullptr;
    ifz_operator &o = ifz_operator_answers;
    std::string text;
    ifmc_show_hint(c, 10);
    const int32_t cancelled = o.enter_text ? o.enter_text(c, prompt, &text, o.data) != 0
                                           : ifz_display_text_entry(c, prompt, &text) != 0;
    ifmc_show_hint(c, 0);
    if (cancelled) return 0;
    if (text.size() > 200) text.resize(200);
    char *copy = ifzmsg_strdup(c, text.c_str());
    if (!copy) return 0;
    // The field takes lines; the engine takes one line of them.
    const size_t length = ics_handle_newlines(c->common, copy, text.size(), 1);
    *out = copy;
    return length;
}

namespace {

// The block list on a display: the record group "Blocklist" (the block's name in "a", its
// number from 1 in "b") shown as a list of values with a 66-column name column; the number of
// the row chosen, 0 when cancelled or with no display to show it on.
int32_t display_choice(pifgc c, const std::vector<std::string> &names)
{
    hicgc common = c->common;
    if (!common || !common->application || !win_on_display() || (c->ifgc_flg & IFGC_PLAYING)) return 0;
    icrg_group *g = nullptr;
    if (icrg_create(common, "Blocklist", 9, &g) != 0) return 0;
    bool made = icrg_add_column(common, g, ICRG_CHAR, "a", 1, 31, 0) == 0 &&
                icrg_add_column(common, g, ICRG_NUMBER, "b", 1, 23, 0) == 0;
    for (size_t k = 0; made && k < names.size(); ++k) {
        const std::string number = std::to_string(k + 1);
        const char *texts[2] = {names[k].c_str(), number.c_str()};
        made = icrg_add_row_values(common, g, int32_t(k), 2, texts) == 0;
    }
    int32_t chosen = 0;
    itbt_list_window *w = nullptr;
    static const itbt_list_column kColumns[2] = {{66, "", 1}, {0, "", 2}};
    itbt_list_request r{};
    const int16_t cw = common->cell_width > 0 ? common->cell_width : 8, ch = common->cell_height > 0 ? common->cell_height : 16;
    r.width = int16_t(70 * cw), r.height = int16_t(12 * ch);
    r.x = int16_t((common->display_metrics[0] - r.width) / 2), r.y = int16_t((common->display_metrics[1] - r.height) / 2);
    r.group = g;
    r.title = "Blocklist";
    r.column_count = 2;
    r.columns = kColumns;
    if (made && itbt_run_list_window(common, &r, &w, nullptr) == 0 && w) {
        const bool was_up = (common->icgc_flg & ICGC_MODAL_UP) != 0;
        common->icgc_flg |= ICGC_MODAL_UP;
        if (itbt_list_window_shown(common, w)) itbt_run_list_window_modally(common, w);
        if (!was_up) common->icgc_flg &= ~ICGC_MODAL_UP;
        const int32_t row = itbt_list_window_row(common, w);
        if (row >= 0) chosen = row + 1;
        itbt_list_window_free(common, w);
        iw_return_focus(c);
    }
    icrg_delete(common, g);
    return chosen;
}

}  // namespace

ifbk *ifz_choose_block(pifgc c)
{
    const iffm *form = c->current_run && c->current_run->form ? c->current_run->form : c->ifgc_cfm;
    std::vector<ifbk *> blocks;
    std::vector<std::string> rows;
    for (ifbk *b = form ? form->blocks : nullptr; b; b = b->next == form->blocks ? nullptr : b->next) {
        if (!(b->marks & IFBK_ENTERABLE) || (b->marks & 0x2)) continue;
        blocks.push_back(b);
        // The list's name column is 31 characters wide.
        rows.emplace_back(b->name ? b->name : "", 0, 31);
    }
    ifz_operator &o = ifz_operator_answers;
    if (rows.empty()) return nullptr;
    const int32_t chosen = o.choose ? o.choose(c, "Blocklist", rows, o.data) : display_choice(c, rows);
    return chosen >= 1 && size_t(chosen) <= blocks.size() ? blocks[size_t(chosen) - 1] : nullptr;
}

int32_t ifz_eval_expression(pifgc c, const char *expression, char *value, int32_t *length, ifrc_record *record,
                            iffi_item *item)
{
    ifxc *run = c->current_run;
    ifbk *block = run ? run->block : nullptr;
    if (block && block->runtime && !iftmnu_trigger_in_frames(c, run, IFTK_ON_SEQUENCE_NUMBER, block, item, 0)) {
        ifbk_runtime &rt = *block->runtime;
        ifrc_record *was = rt.current;
        iffi_item *was_item = run->item;
        rt.current = record;
        run->item = item;
        const int32_t status = ifbk_fire(c, block, 60, item);
        rt.current = was;
        run->item = was_item;
        if (status >= 0) return status == 0 ? 2011 : status;
    }
    std::string text = "SELECT ";
    text += expression;
    text += " FROM SYS.DUAL";
    int16_t indicator = 0;
    int32_t error = 0;
    const int32_t capacity = *length;
    std::memset(value, 0, size_t(capacity));
    const int32_t status = ifkzqn_select_into(c, nullptr, text.c_str(), int32_t(text.size()), nullptr, value,
                                              capacity - 1, &indicator, &error, UPI_STRING);
    if (status != 0) {
        ifkzqn_note_database_error(c);
        *length = 0;
        return status;
    }
    *length = indicator == -1 ? 0 : int32_t(std::strlen(value));
    return 0;
}

int32_t ifz_default_current_item(pifgc c)
{
    ifxc *run = c->current_run;
    ifbk *block = run ? run->block : nullptr;
    iffi_item *item = run ? run->item : nullptr;
    ifrc_record *record = block && block->runtime ? block->runtime->current : nullptr;
    if (!item || !record) return 0;
    const iffix_item_type *type = iffix_item_type_of(c, item);
    return type && type->apply_default ? type->apply_default(c, item, record) : 0;
}

// ---- the form's menu texts

int32_t ifz_set_form_menu_texts(pifgc c, iffm *form, const char *module, const char *menu, const char *group,
                                int32_t type)
{
    ifxc *run = form && form->runtime ? form->runtime->run : nullptr;
    if (!run) return 1;
    char *made[3] = {};
    const char *given[3] = {module, menu, group};
    for (int i = 0; i < 3; ++i)
        if (!(made[i] = ifzmsg_strdup(c, given[i] ? given[i] : ""))) {
            for (char *m : made) ifzmsg_free(c, m);
            return 7;
        }
    ifz_free_form_menu_texts(c, form);
    for (int i = 0; i < 3; ++i) run->menu_texts[i] = made[i];
    run->menu_type = !*made[0] || strcasecmp(made[0], "default") == 0 ? 1 : type == 53 ? 2 : type;
    return 0;
}

void ifz_free_form_menu_texts(pifgc c, iffm *form)
{
    ifxc *run = form && form->runtime ? form->runtime->run : nullptr;
    if (!run) return;
    for (char *&text : run->menu_texts) {
        ifzmsg_free(c, text);
        text = nullptr;
    }
}

// ---- replacing the form's menu

void ifz_drop_form_menus(pifgc c, iffm *form)
{
    iftmnu_stop_menus(c);
    ifz_free_form_menu_texts(c, form ? form : c->ifgc_cfm);
}

int32_t ifz_replace_form_menu(pifgc c, const char *module, const char *menu, const char *group, int32_t type,
                              int32_t option)
{
    iffm *form = c->ifgc_cfm;
    ifxc *run = form && form->runtime ? form->runtime->run : nullptr;
    if (!run) return 1;
    ifz_drop_form_menus(c, form);
    if (const int32_t status = ifz_set_form_menu_texts(c, form, module, menu, group, type)) return status;
    const int32_t started = iftmnu_start_form_menu(c, run, nullptr, option, 1, 0);
    run->flags |= IFXC_MENU_REPLACED;
    return started ? 0 : 1;
}
