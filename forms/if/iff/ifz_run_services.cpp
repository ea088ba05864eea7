// The dialogs the form runs ask through: a question with two or three answers, the question
// whether to save a block's changes, a number to confirm, a text to enter, and
// acknowledgements. Headless the
// operator's answers are the host's (`ifz_operator_answers`); without one a question takes
// its default.
#include <cstdio>
#include <string>

#include "ifkzqn.h"
#include "ifz.h"
#include "ifzmac.h"

int32_t ifz_ask(pifgc c, const char *question, int32_t default_answer)
{
    const int32_t style = default_answer == -1 ? 4 : default_answer == 1 ? 1 : 2;
    ifz_operator &o = ifz_operator_answers;
    const int32_t button = o.ask ? o.ask(c, question, style, o.data) : default_answer == 1 ? 9001 : 9002;
    return button == 9001 ? 1 : button == 9003 ? -1 : 0;
}

int32_t ifz_ask_save_changes(pifgc c, ifbk *block, uint32_t block_flags)
{
    if (block_flags & 0x100000) return 0;
    if (block && block->runtime && !block->runtime->changed) return 0;
    if (block_flags & 0x80000) return 1;
    char text[512];
    const ifxc *run = c->current_run;
    const char *question = ifgc_message_text(c, run && (run->flags2 & 0x0800) ? 2537 : 2512, text, sizeof text, nullptr);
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
    if (!o.enter_text || o.enter_text(c, prompt, &text, o.data) != 0) return 0;
    if (text.size() > 200) text.resize(200);
    char *copy = ifzmsg_strdup(c, text.c_str());
    if (!copy) return 0;
    // The field takes lines; the engine takes one line of them.
    const size_t length = ics_handle_newlines(c->common, copy, text.size(), 1);
    *out = copy;
    return length;
}
