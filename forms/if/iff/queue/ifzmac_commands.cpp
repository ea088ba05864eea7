// Built-in commands the interpreter carries out itself beside its core loop: the text slot
// commands of the step language (value, append, message, copy, default, erase, macro), the
// control of old-style trigger frames (endstep, endtrig, gostep), the default database
// operations allowed only inside their ON- triggers, logon refused inside the logon
// triggers, and aborting an open query.
//
// Entry points: ifzmac_builtin_command (called by the interpreter for each step it does not
// carry out in its loop), iftbf_run_copy_step.
#include <cstring>
#include <string>
#include <vector>

#include "ickds.h"
#include "ifdff.h"
#include "ifkzqn.h"
#include "ifz.h"
#include "item_types.h"
#include "ifzmac.h"
#include "iftbf_exits.h"
#include "iftm.h"
#include "iftmnu_menus.h"

namespace {

// Leaving for another form posts the changes of the blocks that post on a form switch, and
// coming back undoes them through a savepoint: with the form's savepoint mode PROPERTY_OFF
// there is none to come back to, so the switch is refused (message 88) while such changes,
// or a changed current record, are pending.
bool form_switch_refused(pifgc c, ifxc *run)
{
    if (!run) return false;
    bool pending = false;
    const ifbk_runtime *here = run->block ? run->block->runtime : nullptr;
    if (here && here->current && (here->current->flags & IFRC_CHANGED)) pending = true;
    if (!pending && run->form) {
        ifbk *first = run->form->blocks;
        for (ifbk *b = first; b && !pending; b = b->next == first ? nullptr : b->next) {
            const ifbk_runtime *rt = b->runtime;
            if (rt && rt->post_on_switch && (rt->changed || !rt->inserts.empty() || !rt->updates.empty()))
                pending = true;
        }
    }
    if (!pending || std::strcmp(iftmnu_form_switch(c, run), "PROPERTY_OFF") != 0) return false;
    ifzmsg_issue(c, 88);
    return true;
}

constexpr int32_t kOnSelect = 59, kPreLogon = 83, kPostLogon = 70;

const char *text_argument(const ifmi *step)
{
    return step->ifmi_arg && step->ifmi_arg->ifma_typ == IFMA_TEXT ? step->ifmi_arg->text : nullptr;
}

// The current-step record's text slot: set or appended to.
int32_t set_slot(pifgc c, ifmc *f, const char *text, size_t length, bool append)
{
    ifmi *current = f->hifmi_cmi;
    const size_t had = append && current->text ? std::strlen(current->text) : 0;
    auto *slot = static_cast<char *>(ifzmsg_calloc(c, had + length + 1));
    if (!slot) return ifzmsg_issue(c, 61), 2;
    if (had) std::memcpy(slot, current->text, had);
    std::memcpy(slot + had, text, length);
    ifzmsg_free(c, current->text);
    current->text = slot;
    return 0;
}

// A value step: its reference resolved into the slot; on failure the value steps that follow
// are passed over and the frame fails.
void value_step(pifgc c, ifmc *f, const ifmi *step, bool append)
{
    const char *reference = text_argument(step);
    char *value = nullptr;
    size_t length = 0;
    if (reference && ifzprs_resolve_reference(c, reference, std::strlen(reference), &value, &length) == 0) {
        f->status = set_slot(c, f, value ? value : "", value ? length : 0, append);
        return;
    }
    f->status = 2;
    ifzmsg_free(c, f->hifmi_cmi->text);
    f->hifmi_cmi->text = nullptr;
    while (f->position && (f->position->ifmi_ccd == IFMI_VALUE || f->position->ifmi_ccd == IFMI_APPEND)) f->position = f->position->next;
}

// A trigger of a kind is running in one of the current run's frames (only the top with top_only).
bool inside(pifgc c, int32_t kind, bool top_only = false)
{
    ifxc *run = c->current_run;
    return iftmnu_trigger_in_frames(c, run, kind, run->block, run->item, top_only) != nullptr;
}

const char *running_trigger_name(pifgc c)
{
    const ifmc *f = c->current_run->frames;
    const int32_t kind = f && f->trigger ? f->trigger->kind : -1;
    for (const auto &row : ifzmac_trigger_table)
        if (row.name && row.kind == kind) return row.name;
    return "";
}

int32_t macro_step(pifgc c, ifmc *f)
{
    const char *text = f->hifmi_cmi->text;
    if (!text || !*text) return 0;
    const std::string macro = text;
    ifmc *frame = ifdff_new_code_frame(c, macro.c_str(), 1);
    if (!frame) return ifzmsg_issue(c, 61), 2;
    ifmi *cursor = frame->hifmi_head;
    const char *position = macro.c_str();
    if (ifkint_parse_all_steps(c, &cursor, &position) != 0) {
        ifzmac_free_steps(c, frame);
        frame->status = 2;
        return 2;
    }
    frame->position = frame->hifmi_head;
    return 0;
}

}  // namespace

int32_t iftbf_run_copy_step(pifgc c, ifmc *f, const ifmi *step)
{
    const char *reference = text_argument(step);
    const char *value = f->hifmi_cmi->text ? f->hifmi_cmi->text : "";
    if (!reference) return ifz_set_result(c, 2), 2;
    return ifrg_copy_to_reference(c, value, std::strlen(value), reference, std::strlen(reference),
                                  step->ifmi_ccd == IFMI_DEFAULT);
}

int32_t ifzmac_builtin_command(pifgc c, ifmc *f, ifmi *step)
{
    ifxc *run = c->current_run;
    switch (step->ifmi_ccd) {
    case IFMI_TEXT: {
        const char *text = text_argument(step);
        f->status = set_slot(c, f, text ? text : "", text ? std::strlen(text) : 0, false);
        return 1;
    }
    case IFMI_VALUE: value_step(c, f, step, false); return 1;
    case IFMI_APPEND: value_step(c, f, step, true); return 1;
    case IFMI_MESSAGE: {
        const ifma *a = step->ifmi_arg;
        const char *text = a && a->ifma_typ == IFMA_TEXT ? a->text : f->hifmi_cmi->text;
        const ifma *mode = a ? a->ifma_nxt : nullptr;
        ifzmsg_show_text(c, text ? text : "", mode && mode->ifma_typ == IFMA_NUMBER && mode->number == 122 ? 0 : 1);
        return 1;
    }
    case IFMI_RESTART_TIMER: {
        // A repeating timer whose trigger has run: its toolkit timer starts again.
        const char *name = text_argument(step);
        iftm_restart_current(c, name ? name : "", name ? std::strlen(name) : 0);
        return 1;
    }
    case IFMI_TAKE_TIMER_EXPIRY: iftm_take_expired(c); return 1;
    case IFMI_HOST: f->status = c->result = iftbf_run_host_step(c, f, step); return 1;
    case IFMI_ERASE:
        if (const char *name = text_argument(step)) ickds_erase_global(c, name, std::strlen(name));
        return 1;
    case IFMI_MACRO: f->status = macro_step(c, f); return 1;
    case IFMI_EXECUTE_TRIGGER: {
        // EXECUTE_TRIGGER: the named trigger runs next, in a frame of this frame's kind.
        const char *name = text_argument(step);
        const ifzmac_trigger_entry *trigger = name && *name ? ifzmac_find_trigger_by_name(c, name) : nullptr;
        if (!trigger) {
            ifzmsg_issue(c, 89, name ? name : "");
            f->status = c->result = 1;
            return 1;
        }
        if (!ifdff_push_frame(c, f->kind, trigger, nullptr, 0)) {
            ifzmsg_issue(c, 61);
            f->status = 1;
        }
        return 1;
    }
    case IFMI_END_TRIGGER:
        f->flags |= IFMC_ENDED;
        [[fallthrough]];
    case IFMI_END_STEP:
        if (step->ifmi_flg & IFMI_INTOLERANT) f->status = 1;
        ifzmac_free_steps(c, f);
        return 1;
    case IFMI_GO_STEP: {
        const char *label = text_argument(step);
        if (!ifzmsg_replace_string(c, &f->jump_label, label ? label : "")) return ifzmsg_issue(c, 61), 1;
        f->flags |= IFMC_JUMP;
        ifzmac_free_steps(c, f);
        return 1;
    }
    case IFMI_ABORT_QUERY: {
        ifbk *block = run->block;
        ifbk_runtime *rt = block ? block->runtime : nullptr;
        if (rt && (rt->persistent & IFBK_QUERY_OPEN)) {
            ifkzqn_cursor_reset(c, &rt->cursors[IFBK_QUERY_CURSOR], 0, 1);
            rt->persistent &= ~IFBK_QUERY_OPEN;
            ifzmsg_issue(c, 48);
        } else {
            ifzmsg_issue(c, 37);
        }
        return 1;
    }
    case IFMI_EXECUTE_QUERY:
    case IFMI_SELECT_RECORDS:
        if (run->block && run->block->runtime && inside(c, kOnSelect)) {
            f->status = iftmnu_default_select(c, run->block, &run->block->runtime->cursors[IFBK_QUERY_CURSOR]);
            c->result = f->status;
            return 1;
        }
        if (step->ifmi_ccd == IFMI_EXECUTE_QUERY) return 0;
        ifzmsg_issue(c, 87, "SELECT_RECORDS", "SELECT");
        f->status = 1;
        return 1;
    case IFMI_CALL_FORM: case IFMI_CALL_QUERY_ONLY: case IFMI_CALL: {
        // Calling a form: "callqry" always runs the called form query-only, "call" never.
        const ifma *a = step->ifmi_arg;
        std::string name = a && a->ifma_typ == IFMA_TEXT && a->text ? a->text : "";
        if (!name.empty() && (name[0] == ':' || name[0] == '&')) {
            char *value = nullptr;
            size_t length = 0;
            const size_t skip = name[0] == ':' ? 1 : 0;
            if (ifzprs_resolve_reference(c, name.c_str() + skip, name.size() - skip, &value, &length) != 0) {
                run->failure_code = 828;
                f->status = c->result = 1;
                return 1;
            }
            name.assign(value, length);
        }
        int32_t numbers[3] = {1, 1, 0};
        int32_t given = 0;
        for (a = a ? a->ifma_nxt : nullptr; a && given < 3; a = a->ifma_nxt)
            if (a->ifma_typ == IFMA_NUMBER) numbers[given++] = a->number;
        uint32_t mode = 0;
        if (step->ifmi_ccd == IFMI_CALL_QUERY_ONLY || (step->ifmi_ccd == IFMI_CALL_FORM && numbers[2])) mode |= 0x1000;
        if (step->ifmi_ccd != IFMI_CALL_QUERY_ONLY && form_switch_refused(c, run)) {
            f->status = c->result = 1;
            return 1;
        }
        if (step->ifmi_ccd != IFMI_CALL_QUERY_ONLY)
            mode |= IFXC_NO_COMMIT;
        run->flags |= IFXC_CALLING;
        const int32_t result = ifzexe_call_form(c, name.c_str(), mode, numbers[0], numbers[1], nullptr);
        run = c->current_run;
        if (run) {
            run->flags &= ~IFXC_CALLING;
            run->flags2 |= IFXC2_CALLED_RETURNED;
        }
        f->status = c->result = result;
        if (result) ifzmac_run_failure_message(c, result, name.c_str());
        return 1;
    }
    case IFMI_SET_ITEM_VALUE: {
        // VALIDATE: the unit the code names (0 the form's own) is validated as the cursor would
        // leave it, with what the operator typed taken in first; the cursor stays where it is.
        if (!(run->flags & IFXC_VALIDATION)) return 1;
        const ifma *a = step->ifmi_arg;
        int32_t scope = a && a->ifma_typ == IFMA_NUMBER ? a->number : 0;
        if (scope == 0) scope = run->validation_unit ? run->validation_unit : IFFM_UNIT_ITEM;
        ifbk *const block = run->block;
        const void *const record = run->record;
        iffi_item *const item = run->item;
        if (item && run->block && run->block->runtime && run->block->runtime->current) iwit_commit_current(c, item);
        const int32_t required = (run->flags & IFXC_DEFER_REQUIRED) ? 0 : 1;
        const int32_t status = scope == 2   ? ifzexe_validate_record(c, 0, 0)
                               : scope == 3 ? ifzexe_validate_block(c, 0)
                               : scope == 4 ? ifzexe_validate_form(c, required)
                                            : ifzexe_validate_item(c, 0, 0, required);
        run = c->current_run;
        run->block = block;
        run->record = record;
        run->item = item;
        if (status) f->status = c->result = status;
        return 1;
    }
    case IFMI_OPEN_FORM:
        // The form is opened by the queue runner the step returns to, unless the switch is
        // refused here.
        if (!form_switch_refused(c, run)) return 0;
        f->status = c->result = 1;
        return 1;
    case IFMI_ENFORCE_COLUMN_SECURITY: {
        ifbk *block = run && run->block ? run->block : run ? run->trigger_block : nullptr;
        f->status = c->result = block ? ifksec_column_security(c, block, 0) : 0;
        return 1;
    }
    case IFMI_HIDE_MENU: iftmnu_hide_menu(c); return 1;
    case IFMI_SHOW_MENU: iftmnu_show_menu(c); return 1;
    case IFMI_REPLACE_MENU: {
        const ifma *a = step->ifmi_arg;
        const char *texts[3] = {};
        int32_t numbers[2] = {0, 0};
        const char *module = a && a->ifma_typ == IFMA_TEXT ? a->text : nullptr;
        int32_t t = 0, n = 0;
        for (a = a ? a->ifma_nxt : nullptr; a; a = a->ifma_nxt) {
            if (a->ifma_typ == IFMA_TEXT && t < 2) texts[t++] = a->text;
            else if (a->ifma_typ == IFMA_NUMBER && n < 2) numbers[n++] = a->number;
        }
        ifmc_show_working(c, nullptr);
        const int32_t status = ifz_replace_form_menu(c, module, texts[0], texts[1], numbers[0], numbers[1]);
        if (status == 7) ifzmsg_issue(c, 61);
        if (c->menu_mode == IFTMNU_MODULE) iftmnu_run_menu_startup(c);
        ifmc_clear_busy(c);
        f->status = status ? 1 : 0;
        return 1;
    }
    case IFMI_LOGON:
        if (inside(c, kPreLogon, true) || inside(c, kPostLogon, true)) {
            ifzmsg_issue(c, 220, "Logon", running_trigger_name(c));
            f->status = 1;
            return 1;
        }
        return 0;
    case IFMI_MOVE_LEFT: case IFMI_MOVE_RIGHT: case IFMI_BEGINNING_OF_LINE: case IFMI_END_OF_LINE:
    case IFMI_SCROLL_LEFT: case IFMI_SCROLL_RIGHT: case IFMI_DELETE_BACKWARD: case IFMI_DELETE_CHARACTER:
    case IFMI_CUT: case IFMI_PASTE: case IFMI_COPY_TEXT: case IFMI_LIST_VALUES: case IFMI_CLEAR_TO_END_OF_LINE:
    case IFMI_SELECT_ALL: case 26: case 60: case IFMI_QUERY_PARTICIPATION: case -24: case IFMI_CONVERT_OTHER_VALUE: {
        // The item-level runtime functions go to the current item's type; the operator sees
        // message 166 when they are not for it.
        iffi_item *item = run ? run->item : nullptr;
        const iffix_item_type *type = item ? iffix_item_type_of(c, item) : nullptr;
        if (!type || !type->do_function) return 0;
        std::vector<std::string> texts;
        for (const ifma *a = step->ifmi_arg; a; a = a->ifma_nxt)
            texts.push_back(a->ifma_typ == IFMA_TEXT && a->text ? a->text
                            : a->ifma_typ == IFMA_NUMBER        ? std::to_string(a->number)
                                                                : std::string());
        std::vector<const char *> pointers;
        for (const std::string &t : texts) pointers.push_back(t.c_str());
        const int32_t answer = iwit_do_function(c, item, step->ifmi_ccd, pointers.data(), int32_t(pointers.size()));
        f->status = answer == 2001 || answer == 0 ? 0 : 1;
        return 1;
    }
    default: return 0;
    }
}
