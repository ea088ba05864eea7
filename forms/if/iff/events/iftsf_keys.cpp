// The key list that Show_keys shows: the key-binding group's rows narrowed to the functions
// the operator can use where the cursor is.
//
// Entry point: iftsf_keys_list_refresh (the refresh routine of the key list window).
#include <strings.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "ic.h"
#include "icrg.h"
#include "ifzmac.h"
#include "it.h"

namespace {

// The key-binding codes that stand for engine functions; any other code is the function.
int32_t function_of(int32_t code)
{
    switch (code) {
    case ITTB_FN_HELP: return IFMI_HELP;
    case ITTB_FN_ACCEPT: return IFMI_COMMIT;
    case ITTB_FN_EXIT: return IFMI_EXIT;
    case ITTB_FN_KEY_LIST: return IFMI_SHOW_KEYS;
    case ITTB_FN_REDISPLAY: return IFMI_REDISPLAY;
    default: return code;
    }
}

std::string cell(hicgc common, icrg_group *g, int32_t column, int32_t row)
{
    char text[64] = {};
    if (icrg_get_cell(common, g, column, row, text, sizeof text) != 0) return {};
    return text;
}

bool keep_row(pifgc c, const std::string &kind, int32_t function)
{
    ifxc *run = c->current_run;
    const int32_t *map = run && run->frames ? run->frames->key_map : ifzmac_default_key_map;
    int32_t trigger_kind = IFZMAC_DEFAULT_ACTION;
    if (function >= 0 && function < IFZMAC_KEY_CODES) {
        trigger_kind = map[function];
        if (trigger_kind == IFZMAC_NOT_AVAILABLE) return false;
    }
    const bool has_trigger = trigger_kind != IFZMAC_DEFAULT_ACTION && run &&
                             ifzmac_find_trigger(c, trigger_kind, run->block, run->item) != nullptr;
    if (function >= 82 && function <= 91 && !has_trigger) return false;
    if (function >= 11000 && c->menu_mode != 1) return false;
    const int32_t platform = c->common->platform_kind;
    if ((platform == 5 || platform == 6) && !kind.empty() && strcasecmp(kind.c_str(), "system") != 0) {
        const char *menu = run && run->menu_texts[1] ? run->menu_texts[1] : "";
        if (strcasecmp(kind.c_str(), menu) != 0) return false;
    }
    return true;
}

}  // namespace

void iftsf_keys_list_refresh(void *data, icrg_group *g)
{
    auto *c = static_cast<pifgc>(data);
    if (!c || !g) return;
    hicgc common = c->common;
    const ifxc *run = c->current_run;
    auto &last = c->keys_list;
    const void *item = run ? static_cast<const void *>(run->item) : nullptr;
    const int32_t query_state = run ? run->query_state : 0;
    if (last.built && last.group == g && last.item == item && last.query_state == query_state &&
        last.menu_mode == c->menu_mode && last.console == common->console_record)
        return;
    icrgl_reset(common, g);
    icrgl_empty(common, g);
    const int32_t rows = icrg_row_count(common, g);
    for (int32_t row = 1; row <= rows; ++row) {
        const int32_t function = function_of(std::atoi(cell(common, g, 3, row).c_str()));
        if (keep_row(c, cell(common, g, 5, row), function)) icrgl_select_row(common, g, row);
    }
    last = {g, item, common->console_record, query_state, c->menu_mode, 1};
}
