// The menu built-ins (package HALVENOR): most write a command of the menu runtime's macro
// language ("WORD ARGUMENT;") and hand it to the menu runtime to run now or queue for its
// loop; the outcome of the last one is the context's menu status flag, which MENU_SUCCESS and
// MENU_FAILURE read. A semicolon inside an argument is doubled, which the menu runtime reads
// as a literal one: an argument can never end its command and start another.
#include <cstring>
#include <string>

#include "dep.h"
#include "ib.h"
#include "ifzgch.h"
#include "sif.h"

namespace {

struct menu_row {
    const char *word;  // none: the row has an action of its own
    int32_t arguments;
    int32_t queue;     // queued for the menu loop, then the execution context runs
};

const menu_row kRows[IBM_MENU_ROWS] = {
    {"APLMENU", 0, 0}, {"APLPARM", 0, 0}, {"BGM1", 0, 1}, {"BGM2", 0, 1}, {"BGM3", 0, 1}, {"BGM4", 0, 1},
    {"BGM5", 0, 1}, {"BGM6", 0, 1}, {"BGM7", 0, 1}, {"BGM8", 0, 1}, {"BGM9", 0, 1}, {"BGM10", 0, 1},
    {"CLRFLD", 0, 0}, {"DEBUG", 0, 0}, {"DOWN", 0, 0}, {"HELP", 0, 0}, {"MAINMENU", 0, 0}, {"MENUPARM", 0, 0},
    {"NEWUSER", 1, 0}, {"NXTFLD", 0, 0}, {"OSCMD", 1, 0}, {"OSCMD1", 1, 0}, {"PRVFLD", 0, 0}, {"PRVMENU", 0, 0},
    {"REDISP", 0, 0}, {"SHOWKEYS", 0, 0}, {"SHOWBGM", 0, 0}, {"TRMNATE", 0, 1}, {"UP", 0, 0}, {"WHERE", 0, 0},
    {nullptr, 0, 0}, {nullptr, 0, 0}, {"EXIT", 0, 0}, {"EXIT", 1, 0}, {"NEWAPL", 1, 1}, {"ASK", 1, 0},
    {nullptr, 1, 0}, {nullptr, 2, 0}, {nullptr, 2, 0}, {nullptr, 2, 0},
};

ca_context *area_of(void *call)
{
    depcr_request r{};
    r.mask = DEPCR_CONTEXT;
    return depcrget(call, &r) == 0 ? r.context : nullptr;
}

}  // namespace

int32_t ibm_menu_ready(ipgch c)
{
    if (!c->menu) return 0;
    const ibm_menu_runtime *m = c->menu_runtime;
    const uint32_t bits = m && m->mode ? m->mode(c->menu) : static_cast<const imgc_context *>(c->menu)->mode;
    if (!(bits & (IBM_MENU_FOR_FORM | IBM_MENU_STARTING))) return 1;
    if (bits & IBM_MENU_STARTED) return 1;
    c->menu_status = 1;
    return 0;
}

char *ibm_macro_text(ipgch, const char *word, const char *argument, size_t length)
{
    size_t doubled = 0;
    for (size_t i = 0; i < length; ++i) doubled += argument[i] == ';';
    const size_t word_length = std::strlen(word);
    auto *text = static_cast<char *>(sif_alloc(word_length + length + doubled + 3));
    if (!text) return nullptr;
    char *at = text;
    std::memcpy(at, word, word_length);
    at += word_length;
    *at++ = ' ';
    for (size_t i = 0; i < length; ++i) {
        *at++ = argument[i];
        if (argument[i] == ';') *at++ = ';';
    }
    *at++ = ';';
    *at = '\0';
    return text;
}

void ibm_submit_macro(ipgch c, char *text, int32_t mode)
{
    const ibm_menu_runtime *m = c->menu_runtime;
    int32_t taken = 0;
    if (m && (mode ? m->queue : m->run_now)) taken = (mode ? m->queue : m->run_now)(c->menu, text);
    c->menu_status = taken ? 0 : 1;
    sif_free(text);
}

int32_t ibm_fetch_text_arg(ipgch, void *call, uint32_t arguments, int32_t slot, int32_t count, char **text)
{
    *text = nullptr;
    ca_context *ca = area_of(call);
    if (!ca || slot < 0 || slot >= count || count > 3) return 0;
    depcr_param params[3];
    for (int32_t i = 0; i < count; ++i) params[i] = {DEP_ARG_CHAR, DEP_MODE_IN, nullptr, 0};
    dep_argword words[8] = {};
    if (depcrload(call, arguments, params, count, words, 8)) {
        caxerclear(ca);
        return 0;
    }
    depch_request q{};
    q.mask = DEPCH_NULL | DEPCH_TEXT | DEPCH_WORDS;
    depchget(ca, words, uint32_t(slot), DEP_MODE_IN, &q);
    const bool empty = q.null_flag || !q.text || !q.length;
    if (!empty) {
        *text = static_cast<char *>(sif_alloc(size_t(q.length) + 1));
        if (*text) {
            std::memcpy(*text, q.text, q.length);
            (*text)[q.length] = '\0';
        }
    }
    if (q.text) depcxtfree(ca, 0, q.text);
    caxerclear(ca);
    return *text ? 1 : 0;
}

void ibm_run_macro(ipgch c, void *, uint32_t, const char *word, int32_t mode)
{
    if (!ibm_menu_ready(c)) return;
    char *text = ibm_macro_text(c, word, "", 0);
    if (!text) {
        c->menu_status = 1;
        return;
    }
    ibm_submit_macro(c, text, mode);
}

void ibm_run_macro_arg(ipgch c, void *call, uint32_t arguments, const char *word, int32_t mode)
{
    if (!ibm_menu_ready(c)) return;
    char *argument = nullptr;
    if (!ibm_fetch_text_arg(c, call, arguments, 0, 1, &argument)) {
        c->menu_status = 1;
        return;
    }
    char *text = ibm_macro_text(c, word, argument, std::strlen(argument));
    sif_free(argument);
    if (!text) {
        c->menu_status = 1;
        return;
    }
    ibm_submit_macro(c, text, mode);
}

void ibm_set_boolean_result(ipgch, void *call, uint32_t arguments, int32_t slot, int32_t value)
{
    ca_context *ca = area_of(call);
    if (!ca || slot < 0 || slot > 2) return;
    depcr_param params[3];
    for (int32_t i = 0; i < slot; ++i) params[i] = {DEP_ARG_CHAR, DEP_MODE_IN, nullptr, 0};
    params[slot] = {DEP_ARG_BOOLEAN, DEP_MODE_OUT, nullptr, 0};
    dep_argword words[8] = {};
    if (depcrload(call, arguments, params, slot + 1, words, 8) == 0) {
        depbi_request q{};
        q.mask = DEPBI_NULL | DEPBI_VALUE;
        q.value = value ? 1 : 0;
        depboset(ca, words, uint32_t(slot), DEP_MODE_OUT, &q);
        depcrstore(call, arguments, params, slot + 1, words);
    }
    caxerclear(ca);
}

void ibm_status_success(ipgch c, int32_t *out) { *out = c->menu_status == 0; }
void ibm_status_failure(ipgch c, int32_t *out) { *out = c->menu_status == 1; }

void ibm_menu_builtin(void *call, uint32_t arguments, int32_t row)
{
    void *execution = nullptr;
    ipgch c = ibfrun_integration_of(call, &execution);
    if (!c || row < 0 || row >= IBM_MENU_ROWS) {
        depcrraise(call, FORM_INACTIVE < 0 ? -FORM_INACTIVE : FORM_INACTIVE);
        return;
    }
    const menu_row &r = kRows[row];
    int32_t answer = 0;
    switch (row) {
    case 30: ibm_status_success(c, &answer), ibm_set_boolean_result(c, call, arguments, 0, answer); return;
    case 31: ibm_status_failure(c, &answer), ibm_set_boolean_result(c, call, arguments, 0, answer); return;
    case 36: {
        if (!ibm_menu_ready(c)) return;
        char *text = nullptr;
        if (!ibm_fetch_text_arg(c, call, arguments, 0, 1, &text)) {
            c->menu_status = 1;
            return;
        }
        if (c->menu_runtime && c->menu_runtime->show_message) c->menu_runtime->show_message(c->menu, text);
        sif_free(text);
        c->menu_status = 0;
        return;
    }
    case 37: case 38: case 39: {
        if (!ibm_menu_ready(c)) {
            if (row == 39) ibm_set_boolean_result(c, call, arguments, 2, 0);
            return;
        }
        char *menu_name = nullptr, *entry = nullptr;
        const int32_t got = ibm_fetch_text_arg(c, call, arguments, 0, 2, &menu_name) &&
                            ibm_fetch_text_arg(c, call, arguments, 1, 2, &entry);
        if (!got) {
            c->menu_status = 1;
        } else {
            const ibm_menu_runtime *m = c->menu_runtime;
            auto fn = !m ? nullptr : row == 37 ? m->entry_on : row == 38 ? m->entry_off : m->entry_enabled;
            answer = fn ? fn(c->menu, menu_name, entry) : 0;
            if (row == 39) {
                ibm_set_boolean_result(c, call, arguments, 2, answer);
                c->menu_status = 0;
            } else {
                c->menu_status = answer ? 0 : 1;
            }
        }
        sif_free(menu_name);
        sif_free(entry);
        return;
    }
    default:
        break;
    }
    if (r.arguments)
        ibm_run_macro_arg(c, call, arguments, r.word, r.queue);
    else
        ibm_run_macro(c, call, arguments, r.word, r.queue);
    // A queued command is the menu loop's to run: the code waits for it.
    if (r.queue && execution) depxcsuspend(area_of(call), static_cast<dep_execution *>(execution), 0);
}
