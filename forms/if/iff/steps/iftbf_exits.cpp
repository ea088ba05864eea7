// The user exits the engine serves itself ("copy", "erase", "host", "exemacro", "ez-gorec",
// "ez-chkrec"), which turn their text into steps after the current one or answer a record
// question, the HOST step's runner and the HOST built-in. Entry points: iftbf_builtin_exit,
// iftbf_exit_copy, iftbf_copy_steps, iftbf_exit_erase, iftbf_exit_host, iftbf_host_steps,
// iftbf_exit_exemacro, iftbf_exit_gorec, iftbf_exit_chkrec, iftbf_run_host_step,
// iftbf_host_command.
//
// A host command is the operating system layer's: "/bin/sh -c" with the command text as its
// one argument, so the text is read once by the shell and never expanded again on the way.
#include <cstring>
#include <string>

#include "iftbf_exits.h"
#include "ifkzqn.h"
#include "ifz.h"
#include "ifzmac.h"
#include "sif.h"

namespace {


int32_t record_error(pifgc c, int32_t number, int32_t result)
{
    if (c->current_run) c->current_run->error_number = number;
    return result;
}

// Skips the exit's own name and the blanks after it.
const char *after_name(pifgc c, const char *text)
{
    const char *p = text;
    ic_next_token(c->common, &p, '\0');
    return p;
}

bool at_end(pifgc c, const char **p)
{
    ic_skip_char(c->common, p, ';');
    return **p == '\0';
}

struct exit_row {
    const char *name;
    int32_t (*routine)(pifgc, const char *, ifmi **);
};
const exit_row kExits[] = {
    {"copy", iftbf_exit_copy},         {"erase", iftbf_exit_erase},   {"host", iftbf_exit_host},
    {"exemacro", iftbf_exit_exemacro}, {"ez-gorec", iftbf_exit_gorec}, {"ez-chkrec", iftbf_exit_chkrec},
    {nullptr, nullptr},
};

}  // namespace

int32_t iftbf_builtin_exit(pifgc c, const char *command, ifmi **cursor, int32_t *result)
{
    size_t length = 0;
    while (command[length] && command[length] != ' ' && command[length] != '\t' && command[length] != '\n') ++length;
    for (const exit_row *row = kExits; row->name; ++row) {
        if (std::strlen(row->name) != length || std::strncmp(row->name, command, length) != 0) continue;
        *result = row->routine(c, command, cursor);
        return 1;
    }
    return 0;
}

int32_t iftbf_copy_steps(pifgc c, const char **text, ifmi **cursor, int32_t code, int32_t into_required)
{
    if (const int32_t status = ifkint_parse_value(c, cursor, text); status != 0) return status;
    const bool into = ic_match_keyword(c->common, text, "INTO", 4, 1) != 0;
    if (!into && into_required) return record_error(c, 731, 1);
    const char *start = *text;
    const size_t length = ic_parse_ref(c->common, text);
    if (!length) return record_error(c, 804, 1);
    return iftm_push_text(c, cursor, code, start, length) ? 0 : 2;
}

int32_t iftbf_exit_copy(pifgc c, const char *command, ifmi **cursor)
{
    const char *p = after_name(c, command);
    if (const int32_t status = iftbf_copy_steps(c, &p, cursor, -32, 0); status != 0) return status;
    return at_end(c, &p) ? 0 : record_error(c, 728, 2);
}

int32_t iftbf_exit_erase(pifgc c, const char *command, ifmi **cursor)
{
    const char *p = after_name(c, command);
    const char *start = p;
    const size_t length = ic_parse_ref(c->common, &p);
    if (!length) return record_error(c, 805, 1);
    if (!at_end(c, &p)) return record_error(c, 728, 1);
    return iftm_push_text(c, cursor, IFMI_ERASE, start, length) ? 0 : 2;
}

int32_t iftbf_host_steps(pifgc c, const char **text, ifmi **cursor)
{
    if (ifkint_parse_value(c, cursor, text) != 0) return record_error(c, 807, 2);
    const bool no_screen = ic_match_keyword(c->common, text, "NOSCREEN", 8, 1) != 0;
    ifmi *step = iftm_push(c, cursor, IFMI_HOST);
    if (!step) return 2;
    if (no_screen) step->ifmi_flg |= IFMI_NO_SCREEN;
    return 0;
}

int32_t iftbf_exit_host(pifgc c, const char *command, ifmi **cursor)
{
    const char *p = after_name(c, command);
    if (const int32_t status = iftbf_host_steps(c, &p, cursor); status != 0) return status;
    return at_end(c, &p) ? 0 : record_error(c, 728, 2);
}

int32_t iftbf_exit_exemacro(pifgc c, const char *command, ifmi **cursor)
{
    const char *p = after_name(c, command);
    const bool no_fail = ic_match_keyword(c->common, &p, "NOFAIL", 6, 1) != 0;
    ifmi *before = *cursor;
    const int32_t status = ifkint_parse_all_steps(c, cursor, &p);
    if (status == -2) return 2;
    if (status != 0 && status != -3) return record_error(c, 814, 2);
    if (no_fail)
        for (ifmi *step = before ? before->next : nullptr; step; step = step == *cursor ? nullptr : step->next)
            step->ifmi_flg |= IFMI_TOLERANT;
    return 0;
}

int32_t iftbf_exit_gorec(pifgc c, const char *command, ifmi **cursor)
{
    const char *p = after_name(c, command);
    int32_t code = 0;
    if (ic_match_keyword(c->common, &p, "FIRST", 5, 1)) code = -40;
    else if (ic_match_keyword(c->common, &p, "LAST", 4, 1)) code = -39;
    else return record_error(c, 806, 2);
    return iftm_push(c, cursor, code) ? 0 : 2;
}

int32_t iftbf_exit_chkrec(pifgc c, const char *command, ifmi **)
{
    const char *p = after_name(c, command);
    const ifxc *run = c->current_run;
    const ifbk_runtime *rt = run && run->block ? run->block->runtime : nullptr;
    const bool has_records = rt && rt->current && !rt->records.empty();
    if (ic_match_keyword(c->common, &p, "FIRST", 5, 1)) return has_records && rt->records.front() == rt->current ? 0 : 1;
    if (ic_match_keyword(c->common, &p, "LAST", 4, 1)) return has_records && rt->records.back() == rt->current ? 0 : 1;
    return record_error(c, 802, 1);
}

int32_t iftbf_run_host_step(pifgc c, ifmc *f, const ifmi *step)
{
    const bool screen = !(step->ifmi_flg & IFMI_NO_SCREEN);
    const char *command = f->hifmi_cmi->text ? f->hifmi_cmi->text : "";
    int32_t show = 0;
    const int32_t failed = sif_host_command(command, &show);
    if (screen && c->common->application) {
        // The operator reads the command's output before the form's screen comes back.
        char text[256];
        if (const char *notice = ifgc_message_text(c, 2535, text, sizeof text, nullptr)) {
            ifzmsg_show_text(c, notice, 1);
            ifz_window_system_text(c, notice);
        }
    }
    return failed ? 1 : 0;
}

int32_t iftbf_host_command(pifgc c, void *, const char *command, int32_t screen, int32_t prompt)
{
    int32_t show = 0;
    const int32_t failed = sif_host_command(command, &show);
    if (prompt && c && c->common->application) {
        char text[256];
        if (const char *notice = ifgc_message_text(c, 2535, text, sizeof text, nullptr)) {
            ifzmsg_show_text(c, notice, 1);
            ifz_window_system_text(c, notice);
        }
    }
    (void)screen;
    if (!c) return 0;
    c->host_status = failed ? 1 : 0;
    return c->host_status;
}
