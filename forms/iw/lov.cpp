// The automatic reduction of a list of values: the operator's criterion becomes a condition on
// the list's filter column (the upper-case match that decides, and index-friendly LIKE terms
// on the first two characters in each case) combined with the group's own WHERE condition
// ahead of its tail clause; the group is populated from that text, and its defined query is
// put back afterwards, so a rewritten query lives for one display only.
#include <cctype>
#include <cstring>
#include <string>

#include "icrg.h"
#include "ifpfu_groups.h"
#include "iw.h"

namespace {

bool cased_letter(unsigned char ch) { return ch < 0x80 && std::isalpha(ch); }

std::string doubled_quotes(const char *text, size_t length)
{
    std::string out;
    for (size_t i = 0; i < length; ++i) {
        out += text[i];
        if (text[i] == '\'') out += '\'';
    }
    return out;
}

}  // namespace

std::string iweil_reduction_condition(const char *column, const char *criterion, size_t length)
{
    const std::string c = doubled_quotes(criterion, length);
    bool letters = false;
    for (char ch : c) letters |= cased_letter(static_cast<unsigned char>(ch));
    const std::string col = column;
    if (c.empty() || !letters) return col + " LIKE '" + c + "%'";
    std::string upper = c;
    for (char &ch : upper) ch = char(std::toupper(static_cast<unsigned char>(ch)));
    std::string out = " UPPER(" + col + ") LIKE '" + upper + "%' AND (";
    // The first two characters (a doubled quote counts as one).
    std::string first = c.substr(0, c[0] == '\'' ? 2 : 1);
    std::string second = c.size() > first.size() ? c.substr(first.size(), c[first.size()] == '\'' ? 2 : 1) : "";
    const bool first_letter = cased_letter(static_cast<unsigned char>(first[0]));
    const bool second_letter = !second.empty() && cased_letter(static_cast<unsigned char>(second[0]));
    const std::string end = second == "%" ? "'" : "%'";
    if (!first_letter && !second_letter) return out + col + " LIKE '" + first + second + end + ")";
    const auto variants = [](const std::string &s, bool letter) {
        if (!letter) return std::vector<std::string>{s};
        return std::vector<std::string>{std::string(1, char(std::tolower(static_cast<unsigned char>(s[0])))),
                                        std::string(1, char(std::toupper(static_cast<unsigned char>(s[0]))))};
    };
    bool any = false;
    for (const std::string &a : variants(first, first_letter))
        for (const std::string &b : second.empty() ? std::vector<std::string>{""} : variants(second, second_letter)) {
            if (any) out += " OR ";
            out += col + " LIKE '" + a + b + end;
            any = true;
        }
    return out + ")";
}

std::string iweil_reduced_query(const char *query, int32_t where, int32_t tail, const std::string &condition)
{
    const std::string q = query ? query : "";
    const size_t t = tail > 0 && size_t(tail) <= q.size() ? size_t(tail) : q.size();
    if (where <= 0 || size_t(where) > q.size()) {
        std::string head = q.substr(0, t);
        while (!head.empty() && head.back() == ' ') head.pop_back();
        return head + " WHERE " + condition + (t < q.size() ? " " + q.substr(t) : "");
    }
    std::string defined = q.substr(size_t(where), t - size_t(where));
    while (!defined.empty() && defined.back() == ' ') defined.pop_back();
    return q.substr(0, size_t(where)) + " (" + condition + ") AND (" + defined + ")" +
           (t < q.size() ? " " + q.substr(t) : "");
}

int32_t iweil_reduce_query(pifgc c, icrg_group *g, int32_t column, const char *criterion, size_t length,
                           int32_t *database_error)
{
    const char *defined = nullptr;
    int32_t where = 0, tail = 0;
    if (ifkr_group_query_text(c->common, g, &defined, &where, &tail) != ICRG_OK) return 1;
    const icrg_column *filter = icrg_column_at(c->common, g, column);
    if (!filter || !filter->name) return 1;
    const std::string saved = defined;
    const std::string text = length == 0 ? saved
                                         : iweil_reduced_query(defined, where, tail,
                                                               iweil_reduction_condition(filter->name, criterion, length));
    const int32_t status = ifpfu_populate_with_query(c, g, text.c_str(), text.size(), database_error);
    // The defined query comes back; the rows the reduced one fetched stay.
    if (text != saved) icrgf_set_query(c->common, g, saved.c_str(), saved.size());
    return status;
}

// ---- a list of values run on an item
//
// The operator (or LIST_VALUES) opens an item's list: its record group is populated (once,
// unless the list refreshes; through the reduced query when the list may rewrite it), shown in
// the list window, and the chosen row's columns go to the items the mappings name. While events
// are recorded the choice is written as an LOV statement with the shown columns' texts; on
// replay those texts pick the row again.

#include <algorithm>

#include "iffix.h"
#include "item_events.h"
#include "iffrf_values.h"
#include "ifkzqn.h"
#include "iftbf_status.h"
#include "ifz.h"
#include "ifzmac.h"
#include "iq.h"
#include "it.h"
#include "kolvane.h"
#include "text_items.h"
#include "win.h"

namespace {

// The list being shown, for the replay of a recorded choice.
struct shown_list {
    iflvh *list = nullptr;
    itbt_list_window *window = nullptr;
};
thread_local shown_list g_shown;

std::string trimmed(std::string s)
{
    while (!s.empty() && s.back() == ' ') s.pop_back();
    size_t start = 0;
    while (start < s.size() && s[start] == ' ') ++start;
    return s.substr(start);
}

int32_t group_column(pifgc c, icrg_group *g, const char *name)
{
    int32_t position = 0;
    if (!g || !name || icrg_column_index(c->common, g, name, std::strlen(name), &position) != 0) return 0;
    return position;
}

std::string cell_text(pifgc c, icrg_group *g, int32_t column, int32_t row)
{
    char buffer[2001] = "";
    if (column <= 0 || icrg_get_cell(c->common, g, column, row, buffer, sizeof buffer) != 0) return "";
    return buffer;
}

iffm *form_of(pifgc c) { return c->current_run && c->current_run->form ? c->current_run->form : c->ifgc_cfm; }

ifrc_record *current_record_of(iffi_item *item, ifbk **block)
{
    *block = item ? item->iffi_own : nullptr;
    if (!*block || !(*block)->runtime) return nullptr;
    return (*block)->runtime->query_mode ? &(*block)->runtime->query_record : (*block)->runtime->current;
}

// The list's group: the form's group of its name, else one made from its query.
icrg_group *group_of(pifgc c, iffm *form, iflvh *l)
{
    if (l->group) return l->group;
    const char *name = l->group_name ? l->group_name : l->name;
    icrg_group *g = nullptr;
    if (form && ic_find_group_by_name(c->common, name, std::strlen(name), form->groups, &g) == 0 && g)
        return l->group = g;
    if (!l->query || !form) return nullptr;
    if (ifpfu_create_query_group(c, name, std::strlen(name), &g, l->query, std::strlen(l->query)) != 0 || !g)
        return nullptr;
    // The form's groups go with the form.
    g->next = form->groups;
    form->groups = g;
    return l->group = g;
}

// The first shown column's position in the group (from 1), 0 for none.
int32_t first_shown_column(pifgc c, const iflvh *l)
{
    for (const iflvh_mapping &m : l->mappings)
        if (m.width > 0) return group_column(c, l->group, m.column);
    return 0;
}

}  // namespace

iflvh *iweil_lov_of(pifgc c, const iffi_item *item)
{
    iffm *form = item && item->iffi_own ? form_of(c) : nullptr;
    if (!form) return nullptr;
    for (int32_t i = 0; i < form->list_count; ++i)
        if (form->lists[i].item == item) return &form->lists[i];
    return nullptr;
}

iflvh *iweil_current_lov(pifgc c)
{
    ifxc *run = c->current_run;
    iffi_item *item = run ? run->item : nullptr;
    if (!item || item->kind_word != IFFI_TEXT_ITEM)
        return nullptr;
    return iweil_lov_of(c, item);
}

char *iweil_row_cell_text(pifgc c, icrg_group *g, int32_t row, int32_t column, int32_t width)
{
    std::string text = cell_text(c, g, column, row);
    const int32_t cw = c->common->cell_width > 0 ? c->common->cell_width : 1;
    if (width > 0) {
        const size_t fit = size_t((width + 1) / cw);
        if (text.size() > fit) text.resize(fit);
    }
    char *out = static_cast<char *>(sif_alloc(text.size() + 1));
    if (out) std::memcpy(out, text.c_str(), text.size() + 1);
    return out;
}

int32_t iweil_row_exists(pifgc c, icrg_group *g, int32_t row)
{
    return g && row >= 1 && row <= icrg_row_count(c->common, g) ? 1 : 0;
}

int32_t iweil_row_count(pifgc c, icrg_group *g) { return g ? std::max(0, icrg_row_count(c->common, g)) : 0; }

int32_t itlm_destroy_window(hicgc c, ui_window *window)
{
    if (!window || !c->application) return 1;
    uiwnhi(c->application, window);
    uiwnd(c->application, window);
    return 0;
}

int32_t iwvcf_relocate_list_defs(pifgc c, iffm *form)
{
    // The module's list definitions are resolved by the block layer as it loads them: a form
    // whose lists all name their items is ready.
    if (!form) return 1;
    for (int32_t i = 0; i < form->list_count; ++i)
        if (form->lists[i].mappings.empty()) return 1;
    (void)c;
    return 0;
}

int32_t iweil_populate_lov(pifgc c, iflvh *l, std::string *saved, int32_t validation, const char *value,
                           size_t length, iffi_item *item)
{
    (void)item;
    iffm *form = form_of(c);
    icrg_group *g = group_of(c, form, l);
    if (!g) {
        ifzmsg_issue(c, 33);
        return 1;
    }
    const bool refresh = l->flags & IFLV_REFRESH;
    // Rows of a reduced query hold for the criterion they were read for only: a list that
    // rewrites its query reads again at each display.
    const bool rewrites = (l->flags & IFLV_AUTO_REDUCE) && g->query;
    if (!refresh && !rewrites && l->populated) return icrg_row_count(c->common, g) > 0 ? 0 : ICRG_NO_ROWS;
    int32_t status = 0, error = 0;
    if (rewrites) {
        saved->assign(g->query);
        // The criterion: the value being validated, else any value (no find dialog is asked).
        const std::string criterion = validation && value ? std::string(value, length) : std::string("%");
        const int32_t column = first_shown_column(c, l);
        if (column <= 0) {
            ifzmsg_issue(c, 33);
            return 1;
        }
        status = iweil_reduce_query(c, g, column, criterion.c_str(), criterion.size(), &error);
    } else {
        status = ifpfu_populate_group(c, g, &error);
    }
    if (status == 0 || status == 100 || status == ICRG_NO_ROWS || status == 113) {
        l->populated = true;
        return icrg_row_count(c->common, g) > 0 ? 0 : ICRG_NO_ROWS;
    }
    if (!saved->empty()) icrg_delete_rows(c->common, g);
    l->populated = false;
    ifzmsg_issue(c, 33);
    return status ? status : 1;
}

// The request the list window gets, with the columns it points at.
struct iweil_request {
    itbt_list_request request{};
    std::vector<itbt_list_column> columns;
    std::vector<std::string> titles;
    std::string title, initial;
};

int32_t iweil_describe_lov(pifgc c, iflvh *l, iffi_item *item, int32_t restrict_by_text, int32_t validation,
                           const char *initial, iweil_request *out)
{
    iffm *form = form_of(c);
    hicgc common = c->common;
    const int32_t cw = common->cell_width > 0 ? common->cell_width : 8, ch = common->cell_height > 0 ? common->cell_height : 16;
    out->titles.reserve(l->mappings.size());
    int32_t sum = 0;
    for (const iflvh_mapping &m : l->mappings) {
        const int32_t screen = m.width > 0 && form ? iw_scale(c, form, m.width, 0) : 0;
        int32_t shown = m.width > 0 ? screen + 2 * cw : 0;
        if (shown < 0) shown = 32767;
        sum += shown;
        out->titles.push_back(!(l->flags & IFLV_TITLES)  ? ""
                              : !m.runtime_title.empty() ? m.runtime_title.c_str()
                              : m.title                  ? m.title
                                                         : "");
        out->columns.push_back({shown, nullptr, group_column(c, l->group, m.column)});
    }
    for (size_t i = 0; i < out->columns.size(); ++i) out->columns[i].title = out->titles[i].c_str();
    out->title = !l->runtime_title.empty() ? l->runtime_title : l->title ? l->title : "";
    itbt_list_request &r = out->request;
    int32_t x = l->x, y = l->y;
    if (item && item->x_position >= 0 && item->y_position >= 0 && !(l->x || l->y)) {
        x = item->x_position;
        y = item->y_position + (item->display_height > 0 ? item->display_height : 0);
    }
    int32_t width = l->width && form ? iw_scale(c, form, l->width, 0) : sum + cw;
    if (!l->width && !out->title.empty() && int32_t(out->title.size() + 4) * cw > width)
        width = int32_t(out->title.size() + 4) * cw;
    int32_t height = l->height && form ? iw_scale(c, form, l->height, 1) : 12 * ch;
    r.x = form ? iw_scale(c, form, x, 0) : int16_t(x);
    r.y = form ? iw_scale(c, form, y, 1) : int16_t(y);
    r.width = int16_t(std::min(width, 32767));
    r.height = int16_t(std::min(height, 32767));
    r.group = l->group;
    r.title = out->title.c_str();
    r.column_count = int32_t(out->columns.size());
    r.columns = out->columns.data();
    r.flags =
        uint16_t((restrict_by_text ? ITBT_LIST_AUTO_SELECT : 0) | ((l->flags & IFLV_TITLES) ? ITBT_LIST_TITLE_ROW : 0) |
                 (validation ? ITBT_LIST_VALIDATE | ITBT_LIST_EXACT_START : 0));
    out->initial = initial ? initial : "";
    r.initial = out->initial.c_str();
    r.width_unit = 1;
    r.datatype = validation && item ? item->datatype : 0;
    // A list defines no direction of its own: with right-to-left support it reads as its form
    // does, else as the session's language.
    r.direction = common->right_to_left ? iffm_form_attr(c, form, 54)
                  : ls_is_bidirectional(&common->language) ? 2
                                                           : 1;
    return 0;
}

int32_t iweil_record_lov_selection(pifgc c, iflvh *l, int32_t row)
{
    if (!(c->ifgc_flg & IFGC_RECORDING)) return 0;
    std::vector<std::string> texts;
    if (row > 0 && l && l->group)
        for (const iflvh_mapping &m : l->mappings) {
            if (m.width <= 0 || texts.size() >= 15) continue;
            texts.push_back(trimmed(cell_text(c, l->group, group_column(c, l->group, m.column), row)));
        }
    std::vector<const char *> pointers;
    for (const std::string &t : texts) pointers.push_back(t.c_str());
    const intptr_t a[2] = {intptr_t(pointers.size()), intptr_t(pointers.data())};
    return iqffi_write_event(c, IQ_LOV, 2, a);
}

int32_t iweil_replay_lov_selection(pifgc c, int32_t count, const char *const *texts)
{
    iflvh *l = g_shown.list;
    itbt_list_window *w = g_shown.window;
    if (!l || !l->group) return 1;
    int32_t chosen = -1;
    if (count > 0) {
        const int32_t rows = icrg_row_count(c->common, l->group);
        for (int32_t row = 1; row <= rows && chosen < 0; ++row) {
            int32_t k = 0;
            bool all = true;
            for (const iflvh_mapping &m : l->mappings) {
                if (m.width <= 0 || k >= 15) continue;
                if (k >= count) break;
                const std::string have = trimmed(cell_text(c, l->group, group_column(c, l->group, m.column), row));
                if (have != trimmed(texts[k] ? texts[k] : "")) all = false;
                ++k;
            }
            if (all) chosen = row;
        }
    }
    if (w) itbt_set_list_row(c->common, w, chosen);
    return chosen > 0 ? 0 : 1;
}

int32_t iweil_return_values(pifgc c, iflvh *l, int32_t row, int32_t not_shown)
{
    icrg_group *g = l->group;
    struct pending {
        iffi_item *target;
        ifbk *block;
        ifrc_record *record;
        std::string text;
    };
    std::vector<pending> stores;
    int32_t answer = 0;
    // First pass: every target must take its value now.
    for (const iflvh_mapping &m : l->mappings) {
        if (!m.target) continue;
        ifbk *block = nullptr;
        ifrc_record *record = current_record_of(m.target, &block);
        if (!record || !iffix_item_changeable(c, record, m.target)) {
            answer = 1;
            break;
        }
        if (ifkupd_begin_change(c, block, record, m.target, 1, 1, 1) != 0) {
            answer = 1;
            break;
        }
        stores.push_back({m.target, block, record, cell_text(c, g, group_column(c, g, m.column), row)});
    }
    // Second pass, only when every target passed: the values go in, cut to each item's length.
    if (answer == 0)
        for (pending &p : stores) {
            std::string text = p.text;
            if (p.target->datatype == 1) text = text.substr(0, text.find_last_not_of(' ') + 1);
            if (p.target->width > 0 && text.size() > p.target->width) {
                text.resize(p.target->width);
                ifzmsg_issue(c, 121, p.target->name);
            }
            if (iffrf_assign_value(c, p.record, 0, p.target, text.c_str(), text.size(), 5) != 0) {
                answer = 7;
                break;
            }
            ifkupd_mark_changed(c, p.block, p.record, p.target);
            if (c->current_run && p.target == c->current_run->item && p.target->iffi_fdn >= 0 &&
                size_t(p.target->iffi_fdn) < p.record->values.size())
                p.record->values[size_t(p.target->iffi_fdn)].iffr_flg |= IFFR_FROM_LIST;
            iwwn_mark_item_refresh(c, p.target);
        }
    if (!not_shown && (c->ifgc_flg & IFGC_RECORDING)) iweil_record_lov_selection(c, l, answer == 0 ? row : 0);
    if ((l->flags & IFLV_REFRESH) && g && g->query) {
        icrg_delete_rows(c->common, g);
        l->populated = false;
    }
    return answer;
}

int32_t iweil_run_lov(pifgc c, ifrc_record *record, iffi_item *item, int32_t position, iflvh *l,
                      int32_t restrict_by_text, int32_t validation, iffm *form, const char *initial)
{
    (void)record, (void)position, (void)form;
    icrg_group *g = l->group;
    if (!g || icrg_row_count(c->common, g) <= 0) return ICRG_NO_ROWS;
    iweil_request request;
    if (iweil_describe_lov(c, l, item, restrict_by_text, validation, initial, &request) != 0) return 7;
    itbt_list_window *w = nullptr;
    c->indicators |= IFGC_INDICATE_LIST_SHOWN;
    const int32_t built = itbt_run_list_window(c->common, &request.request, &w, nullptr);
    if (built != 0 || !w) {
        c->indicators &= uint8_t(~IFGC_INDICATE_LIST_SHOWN);
        return built ? built : 1;
    }
    g_shown = {l, w};
    bool shown = itbt_list_window_shown(c->common, w) != nullptr;
    if (shown && (c->ifgc_flg & IFGC_PLAYING)) {
        // The recorded choice picks the row again; none recorded cancels the list.
        iq_event e{};
        if (iqffi_read_event(c, IQ_LOV, &e) == 0) iweil_replay_lov_selection(c, e.count, e.texts);
        else itbt_set_list_row(c->common, w, -1);
    } else if (shown) {
        // The hint line tells the list's keys while the list runs.
        ifmc_show_hint(c, 4);
        itbt_run_list_window_modally(c->common, w);
        if (c->current_run && c->current_run->query_state) ifmc_show_hint(c, 2);
        else itcn_clear_hint(c->common);
    }
    const int32_t row = itbt_list_window_row(c->common, w);
    int32_t answer = 0;
    if (row < 0) {
        if (shown) iweil_record_lov_selection(c, l, 0);
        if ((l->flags & IFLV_REFRESH) && g->query) {
            icrg_delete_rows(c->common, g);
            l->populated = false;
        }
        answer = 34;
    } else {
        answer = iweil_return_values(c, l, row, shown ? 0 : 1);
    }
    c->indicators &= uint8_t(~IFGC_INDICATE_LIST_SHOWN);
    g_shown = {};
    itbt_list_window_free(c->common, w);
    // The list took the keyboard: the form's window has it again once the list is gone.
    if (shown) iw_return_focus(c);
    return answer;
}

int32_t iweil_list_values(pifgc c, ifrc_record *record, iffi_item *item, int32_t position,
                          const char *const *arguments, int32_t count, int32_t *result)
{
    *result = 0;
    iflvh *l = iweil_lov_of(c, item);
    if (!l) {
        ifzmsg_issue(c, 10);
        return 1;
    }
    if (l->flags & IFLV_OLD_STYLE) {
        // Stepping through a table column's values is not offered by this runtime.
        ifzmsg_issue(c, 33);
        return 1;
    }
    const bool restrict_by_text =
        (l->flags & IFLV_AUTO_RESTRICT) || (count > 0 && arguments[0] && std::strcmp(arguments[0], "1") == 0);
    std::string saved;
    const int32_t populated = iweil_populate_lov(c, l, &saved, 0, nullptr, 0, item);
    int32_t answer = populated;
    if (populated == 0) {
        const std::string text = restrict_by_text && record ? iwei_value_text(c, item, record) : std::string();
        answer = iweil_run_lov(c, record, item, position, l, restrict_by_text, 0, form_of(c), trimmed(text).c_str());
    }
    if (!saved.empty() && l->group && (!l->group->query || saved != l->group->query))
        icrgf_set_query(c->common, l->group, saved.c_str(), saved.size());
    if (answer == ICRG_NO_ROWS) {
        ifzmsg_issue(c, 362);
        answer = 1;
    }
    *result = answer;
    return answer == 0 || answer == 34 ? 0 : answer;
}

int32_t iweil_validate_from_list(pifgc c, ifrc_record *record, iffi_item *item, int32_t position)
{
    iflvh *l = iweil_lov_of(c, item);
    if (!l) {
        ifzmsg_issue(c, 10);
        return 1;
    }
    const std::string value = record ? trimmed(iwei_value_text(c, item, record)) : std::string();
    std::string saved;
    int32_t answer = iweil_populate_lov(c, l, &saved, 1, value.c_str(), value.size(), item);
    if (answer == 0) answer = iweil_run_lov(c, record, item, position, l, 1, 1, form_of(c), value.c_str());
    if (!saved.empty() && l->group && (!l->group->query || saved != l->group->query))
        icrgf_set_query(c->common, l->group, saved.c_str(), saved.size());
    return answer == 0 ? 0 : 1;
}

int32_t iweil_auto_lov(pifgc c, ifxc *run)
{
    iffi_item *item = run ? run->item : nullptr;
    iflvh *l = item && item->kind_word == IFFI_TEXT_ITEM ? iweil_lov_of(c, item) : nullptr;
    ifbk *block = nullptr;
    ifrc_record *record = item ? current_record_of(item, &block) : nullptr;
    // A list can only give a value to an item the record can take one in; the run's mode that
    // lets trigger steps only query is also the one that offers lists on fixed items.
    if (l && !iffix_item_changeable(c, record, item) && !(run->flags & IFXC_STEPS_QUERY_ONLY))
        l = nullptr;
    const uint8_t before = c->indicators;
    c->indicators = uint8_t(l ? c->indicators | IFGC_INDICATE_LIST : c->indicators & ~IFGC_INDICATE_LIST);
    if (c->indicators != before) iftbf_request_status_update(c, IFTBF_LIST);
    if (!l || !(l->flags & IFLV_AUTO_DISPLAY))
        return 0;
    int32_t result = 0;
    if (iweil_list_values(c, record, item, 0, nullptr, 0, &result) != 0 || result != 0) return 0;
    return (l->flags & IFLV_AUTO_SKIP) ? 1 : 0;
}
