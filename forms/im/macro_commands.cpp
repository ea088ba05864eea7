// Menu macro commands: the command table, a macro text parsed into a chain of commands
// ("NAME;" or "NAME argument;", ";;" standing for one ";" inside an argument), the queue of
// chains (a chain parsed while another runs is taken first), taking the next command, and the
// saved states of the queue around a nested menu or form.
#include <cstring>
#include <new>
#include <strings.h>

#include "im.h"
#include "ip.h"

namespace {

const imad_macro_row kTable[] = {
    {"DELCHR", "DELCHR", 23, 0, nullptr},
    {"CLRFLD", "MENU_CLEAR_FIELD/CLRFLD", 3, 0, nullptr},
    {"RIGHT", "RIGHT", 20, 0, nullptr},
    {"LEFT", "LEFT", 19, 0, nullptr},
    {"CHRMODE", "CHRMODE", 12, 0, nullptr},
    {"DEBUG", "DEBUG_MODE/DEBUG", 11003, 0, nullptr},
    {"EXIT", "EXIT_MENU/EXIT", 24, 1, imsm_exit_argument},
    {"REDISP", "MENU_REDISPLAY/REDISP", 16, 0, nullptr},
    {"SHOWKEYS", "MENU_SHOW_KEYS/SHOWKEYS", 14, 0, nullptr},
    {"BGM1", "BACKGROUND_MENU1/BGM1", 11010, 0, nullptr},
    {"BGM2", "BACKGROUND_MENU2/BGM2", 11011, 0, nullptr},
    {"BGM3", "BACKGROUND_MENU3/BGM3", 11012, 0, nullptr},
    {"BGM4", "BACKGROUND_MENU4/BGM4", 11013, 0, nullptr},
    {"BGM5", "BACKGROUND_MENU5/BGM5", 11014, 0, nullptr},
    {"BGM6", "BACKGROUND_MENU6/BGM6", 11015, 0, nullptr},
    {"BGM7", "BACKGROUND_MENU7/BGM7", 11016, 0, nullptr},
    {"BGM8", "BACKGROUND_MENU8/BGM8", 11017, 0, nullptr},
    {"BGM9", "BACKGROUND_MENU9/BGM9", 11018, 0, nullptr},
    {"BGM10", "BACKGROUND_MENU10/BGM10", 11019, 0, nullptr},
    {"SHOWBGM", "SHOW_BACKGROUND_MENU/SHOWBGM", 11009, 0, nullptr},
    {"WHERE", "WHERE_DISPLAY/WHERE", 11002, 0, nullptr},
    {"OSCMD", "OS_COMMAND/OSCMD", 11007, 1, imsm_oscmd_argument},
    {"OSCMD1", "OS_COMMAND1/OSCMD1", 11008, 1, imsm_oscmd_argument},
    {"HELP", "MENU_HELP/HELP", 30, 0, nullptr},
    {"UP", "PREVIOUS_MENU_ITEM/UP", 21, 0, nullptr},
    {"DOWN", "NEXT_MENU_ITEM/DOWN", 22, 0, nullptr},
    {"PRVMENU", "PREVIOUS_MENU/PRVMENU", 11005, 0, nullptr},
    {"APLMENU", "APPLICATION_MENU/APLMENU", 11004, 0, nullptr},
    {"MAINMENU", "MAIN_MENU/MAINMENU", 11006, 0, nullptr},
    {"TRMNATE", "TERMINATE/TRMNATE", 18, 0, nullptr},
    {"APLPARM", "APPLICATION_PARAMETER/APLPARM", 11020, 0, nullptr},
    {"MENUPARM", "MENU_PARAMETER/MENUPARM", 11021, 0, nullptr},
    {"NXTFLD", "MENU_NEXT_FIELD/NXTFLD", 1, 0, nullptr},
    {"PRVFLD", "MENU_PREVIOUS_FIELD/PRVFLD", 2, 0, nullptr},
    {"NEWUSER", "NEW_USER/NEWUSER", 11001, 1, imsm_newuser_argument},
    {"DISP", "DISP", 25, 0, nullptr},
    {"NODISP", "NODISP", 26, 0, nullptr},
    {"CLRSCR", "CLRSCR", -4, 0, nullptr},
    {"SUSPEND", "SUSPEND", -5, 0, nullptr},
    {"ASSIGN", "ASSIGN", -6, 1, imsm_assign_argument},
    {"NEWAPL", "NEW_APPLICATION/NEWAPL", -8, 1, imsm_newapl_argument},
    {"CLRSTACK", "CLRSTACK", -9, 0, nullptr},
    {"ASK", "QUERY_PARAMETER/ASK", 27, 1, imsm_ask_argument},
    {"", "", -99, 0, nullptr},
};

bool word_char(char ch) { return (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9'); }

}  // namespace

const imad_macro_row *imad_macro_table() { return kTable; }

const imad_macro_row *imad_find_macro(int32_t code)
{
    for (const imad_macro_row *row = kTable; row->code != -99; ++row)
        if (row->code == code) return row;
    return nullptr;
}

void imad_append_command(pimgc, imad_command **chain, imad_command *command)
{
    while (*chain) chain = &(*chain)->next;
    *chain = command;
}

void imad_queue_command_list(pimgc c, imad_command *chain)
{
    if (!chain) return;
    auto *list = new (std::nothrow) imad_command_list{chain, c->imgc_que};
    if (!list) {
        imad_free_command_chain(c, chain);
        return;
    }
    c->imgc_que = list;
}

void imad_free_command_chain(pimgc, imad_command *chain)
{
    while (chain) {
        imad_command *next = chain->next;
        delete[] chain->text;
        delete chain;
        chain = next;
    }
}

void imad_drop_command_list(pimgc c, imad_command_list **queue)
{
    if ((c->imgc_flg & IMGC_FROZEN) || !*queue) return;
    imad_command_list *first = *queue;
    *queue = first->next;
    imad_free_command_chain(c, first->chain);
    delete first;
}

void imad_free_command_lists(pimgc c, imad_command_list **queue)
{
    if (c->imgc_flg & IMGC_FROZEN) return;
    while (*queue) {
        imad_command_list *first = *queue;
        *queue = first->next;
        imad_free_command_chain(c, first->chain);
        delete first;
    }
}

int32_t imad_parse_macro_text(pimgc c, const char *text)
{
    imad_command *chain = nullptr;
    int32_t count = 0;
    const char *p = text ? text : "";
    auto fail = [&](int32_t number, const char *argument) {
        imad_set_message(c, number, argument);
        imad_free_command_chain(c, chain);
        imad_free_command_lists(c, &c->imgc_que);
        imad_show_message(c, c->imgc_msg);
        return 0;
    };
    for (;;) {
        while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r') ++p;
        char name[31] = {};
        size_t n = 0;
        while (word_char(*p) && n < 30) name[n++] = *p++;
        if (!*p && n == 0) {
            if (count == 0) return fail(236, "");
            imad_queue_command_list(c, chain);
            return 1;
        }
        const imad_macro_row *row = kTable;
        while (row->code != -99 && strcasecmp(row->short_name, name) != 0) ++row;
        if (row->code == -99) return fail(235, name);
        auto *command = new (std::nothrow) imad_command{row->code, 0, nullptr, row, nullptr};
        if (!command) return fail(206, "");
        while (*p == ' ' || *p == '\t') ++p;
        if (!(p[0] == ';' && p[1] != ';')) {
            if (!row->takes_argument) {
                delete command;
                return fail(237, row->long_name);
            }
            std::string argument;
            for (;;) {
                if (!*p) {
                    delete command;
                    return fail(234, row->long_name);
                }
                if (p[0] == ';' && p[1] == ';') {
                    argument += ';';
                    p += 2;
                    continue;
                }
                if (*p == ';') break;
                argument += *p++;
            }
            command->text = new (std::nothrow) char[argument.size() + 1];
            if (!command->text) {
                delete command;
                return fail(206, "");
            }
            std::memcpy(command->text, argument.c_str(), argument.size() + 1);
            command->length = int32_t(argument.size());
        }
        ++p;
        imad_append_command(c, &chain, command);
        ++count;
    }
}

int32_t imad_run_next_command(pimgc c, imad_command_list *list)
{
    c->imgc_cdn = 0;
    c->imgc_msg[0] = 0;
    if (!list || !list->chain || (c->imgc_flg & IMGC_FROZEN)) return 0;
    imad_command *command = list->chain;
    list->chain = command->next;
    c->imgc_code = command->code;
    char *text = command->text;
    const int32_t length = command->length;
    const imad_macro_row *row = command->row;
    delete command;
    if ((c->imgc_flg & IMGC_EMBEDDED) &&
        (c->imgc_code == 11001 || c->imgc_code == 11004 || c->imgc_code == 24 || c->imgc_code == -8)) {
        char message[80];
        std::snprintf(c->imgc_msg, sizeof c->imgc_msg, "%s %s",
                      imad_format_message(c, 241, message, sizeof message), row->long_name);
        imad_show_message(c, c->imgc_msg);
        c->imgc_code = IMAD_REFUSED;
        c->imgc_cdn = 1;
        delete[] text;
        return 1;
    }
    if ((c->imgc_flg & IMGC_PULLDOWN) && c->imgc_code == 11005) {
        imad_set_message(c, 233);
        imad_show_message(c, c->imgc_msg);
        c->imgc_code = IMAD_REFUSED;
        c->imgc_cdn = 1;
        delete[] text;
        return 1;
    }
    if (c->imgc_flg & IMGC_SHOW_COMMANDS) {
        // Echo mode shows each command before it runs, its hidden values as asterisks.
        char shown[160];
        char argument[120];
        imlc_substitute_params(c, text ? text : "", argument, sizeof argument, 2);
        std::snprintf(shown, sizeof shown, "%s %s", row->long_name, argument);
        imad_show_message(c, shown);
        c->imgc_msg[0] = 0;
    }
    if (row->routine) {
        imad_freeze_queue(c);
        const int32_t accepted = row->routine(c, text, length);
        imad_thaw_queue(c);
        if (!accepted) {
            if (!c->imgc_msg[0]) imad_set_message(c, 238, row->long_name);
            imad_show_message(c, c->imgc_msg);
            c->imgc_code = IMAD_REFUSED;
        }
    }
    if (text) imad_wipe(text, size_t(length));
    delete[] text;
    c->imgc_cdn = 1;
    return 1;
}

void imad_push_menu(pimgc c)
{
    auto *saved = new (std::nothrow) imad_saved_state{c->imgc_que, c->imgc_mst, (c->imgc_flg & IMGC_LEAVE) ? 1 : 0,
                                                      c->imgc_sav};
    if (!saved) return;
    c->imgc_sav = saved;
    c->imgc_que = nullptr;
    c->imgc_mst = nullptr;
    c->imgc_flg &= ~IMGC_LEAVE;
    // Menu code of the form that waits stays waiting under the pushed menu.
    if (c->imgc_ipc) ipfbv_suspend_form_code(static_cast<ipgch>(c->imgc_ipc));
}

void imad_pop_menu(pimgc c)
{
    imad_saved_state *saved = c->imgc_sav;
    if (!saved) return;
    imad_free_command_lists(c, &c->imgc_que);
    imsc_unwind_menu_stack(c);
    c->imgc_que = saved->queue;
    c->imgc_mst = saved->stack;
    if (saved->leave)
        c->imgc_flg |= IMGC_LEAVE;
    else
        c->imgc_flg &= ~IMGC_LEAVE;
    c->imgc_sav = saved->next;
    delete saved;
    if (c->imgc_ipc) ipfbv_resume_form_code(static_cast<ipgch>(c->imgc_ipc));
}
