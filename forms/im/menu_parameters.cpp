// Menu parameters and the menu stack list: the six fixed parameters (UN, SO, LN, TT, AD, PW)
// and the module's user parameters found by their two-letter names, "&XY" references
// substituted in command texts (for host commands each value goes in as one quoted shell
// word, and a text that would not fit is refused rather than cut), the value checks, the
// ASSIGN, ASK, EXIT, OSCMD and NEWUSER argument routines, and the stack of execution contexts
// with the history of saved states.
#include <cctype>
#include <cstring>
#include <new>
#include <strings.h>

#include "ickds.h"
#include "im.h"

namespace {

struct fixed_param {
    const char *name;
    const char *flags;
    int32_t length;
    int32_t prompt, hint;
};
const fixed_param kFixed[6] = {
    {"UN", "YNNNN", 100, 100, 101}, {"SO", "YYNYN", 40, 113, 114}, {"LN", "YNNYN", 40, 0, 0},
    {"TT", "NNNNN", 20, 0, 0},      {"AD", "NNNNN", 50, 0, 0},     {"PW", "NNNNN", 100, 102, 103},
};

bool same_name(const char *a, const char *b) { return a[0] && b[0] && strncasecmp(a, b, 2) == 0; }

// The parameter a reference's two characters name: fixed ones first, then the module's.
impr *find_reference(pimgc c, const char *two, int32_t *fixed_index)
{
    if (!two[0] || !two[1]) return nullptr;
    for (int32_t i = 0; i < 6; ++i)
        if (c->imgc_prm[i] && same_name(c->imgc_prm[i]->name.c_str(), two)) {
            if (fixed_index) *fixed_index = i;
            return c->imgc_prm[i];
        }
    if (fixed_index) *fixed_index = -1;
    for (impr *p = c->imgc_mdi ? c->imgc_mdi->params : nullptr; p; p = p->next)
        if (same_name(p->name.c_str(), two)) return p;
    return nullptr;
}

std::string trimmed(const char *value)
{
    if (!value) return {};
    std::string v(value);
    const size_t first = v.find_first_not_of(' ');
    if (first == std::string::npos) return {};
    return v.substr(first, v.find_last_not_of(' ') - first + 1);
}

void add_to_ask(pimgc c, impr *p)
{
    int32_t i = 0;
    for (; i < 63 && c->imgc_spa[i]; ++i)
        if (c->imgc_spa[i] == p) return;
    if (i < 63) {
        c->imgc_spa[i] = p;
        c->imgc_spa[i + 1] = nullptr;
    }
}

}  // namespace

void imad_init_menu_params(pimgc c)
{
    char *storage[6] = {c->imgc_un, c->imgc_so, c->ln_value, c->imgc_tt, nullptr, c->imgc_pw};
    std::memset(c->imgc_so, ' ', 25);
    std::snprintf(c->ln_value, sizeof c->ln_value, "%s", "AMERICAN_AMERICA.UTF8");
    for (int32_t i = 0; i < 6; ++i) {
        auto *p = new (std::nothrow) impr{};
        if (!p) continue;
        p->name = kFixed[i].name;
        std::memcpy(p->flags, kFixed[i].flags, 5);
        p->length = kFixed[i].length;
        p->value = storage[i];
        if (kFixed[i].prompt) p->prompt = imad_message_text(c, kFixed[i].prompt);
        if (kFixed[i].hint) p->hint = imad_message_text(c, kFixed[i].hint);
        c->imgc_prm[i] = p;
    }
    c->imgc_lpa[0] = c->imgc_prm[IMPRM_UN];
    c->imgc_lpa[1] = c->imgc_prm[IMPRM_PW];
}

impr *imsc_find_param_record(pimgc c, const char *name) { return find_reference(c, name, nullptr); }

void imsc_find_menu_param(pimgc c, const char *name, const char **value, int32_t *length)
{
    impr *p = find_reference(c, name, nullptr);
    *value = p ? p->value : nullptr;
    *length = p && p->value ? int32_t(std::strlen(p->value)) : 0;
}

int32_t imlc_name_in_list(pimgc, const char *name, const char *list)
{
    if (!list) return 0;
    for (size_t n = std::strlen(list), i = 0; i + 1 < n; i += 2)
        if (strncasecmp(list + i, name, 2) == 0) return 1;
    return 0;
}

char *imlc_substitute_params(pimgc c, const char *text, char *buffer, size_t size, int32_t quote)
{
    c->imgc_spa[0] = nullptr;
    if (size == 0) return nullptr;
    buffer[0] = 0;
    std::string out;
    const char *p = text ? text : "";
    while (*p) {
        int32_t fixed = -1;
        impr *param = p[0] == '&' && p[1] ? find_reference(c, p + 1, &fixed) : nullptr;
        if (!param) {
            out += *p++;
            continue;
        }
        std::string value = trimmed(param->value);
        if (quote == 2 && param->flags[0] == 'N') {
            value.assign(value.size(), '*');
        } else if (quote == 1) {
            std::string word = "'";
            for (char ch : value) word += ch == '\'' ? std::string("'\\''") : std::string(1, ch);
            value = word + "'";
        }
        out += value;
        if (fixed < 0) {
            const char *here = c->imgc_cmu && c->imgc_cmu->commands ? c->imgc_cmu->commands->params.c_str() : "";
            const char *bottom = c->imgc_stk[0] && c->imgc_stk[0]->commands ? c->imgc_stk[0]->commands->params.c_str()
                                                                            : "";
            if (!imlc_name_in_list(c, param->name.c_str(), here) && !imlc_name_in_list(c, param->name.c_str(), bottom))
                add_to_ask(c, param);
        }
        p += 3;
    }
    if (out.size() >= size) {
        // A host command that would be cut runs something nobody wrote: it is refused.
        if (quote == 1) return nullptr;
        out.resize(size - 1);
    }
    std::memcpy(buffer, out.c_str(), out.size() + 1);
    return buffer;
}

int32_t imlc_check_param(pimgc c, impr *p)
{
    const char *v = p->value ? p->value : "";
    const size_t n = std::strlen(v);
    if (p->flags[2] == 'Y' && (n < size_t(p->length) || v[p->length - 1] == ' ')) {
        imad_set_message(c, 211, p->name.c_str());
        return 0;
    }
    if (p->flags[1] == 'Y' && trimmed(v).empty()) {
        imad_set_message(c, 210, p->name.c_str());
        return 0;
    }
    return 1;
}

std::string imlc_param_display(pimgc, impr *p)
{
    const std::string v = p->value ? p->value : "";
    if (p->flags[0] == 'N') return std::string(trimmed(v.c_str()).size(), '*');
    return v;
}

int32_t imsl_capture_logon(pimgc, int32_t *done)
{
    if (done) *done = 1;
    return 1;
}

int32_t imsm_assign_argument(pimgc c, const char *text, int32_t length)
{
    if (!text || length <= 0) return 0;
    char buffer[513];
    if (!imlc_substitute_params(c, text, buffer, sizeof buffer)) return 0;
    impr *target = nullptr;
    const char *value = nullptr;
    const char *equals = std::strchr(buffer, '=');
    if (!equals) {
        target = c->imgc_cif;
        value = buffer;
    } else {
        const char *p = buffer;
        while (*p == ' ') ++p;
        std::string name;
        while (std::isalnum(static_cast<unsigned char>(*p)) || *p == ':' || *p == '.') name += *p++;
        while (*p == ' ') ++p;
        if (*p != '=' || name.empty()) return 0;
        // ":GLOBAL.name" is a global variable of the form the menu runs in.
        if (name[0] == ':') {
            std::string upper = name;
            for (char &ch : upper) ch = char(std::toupper(static_cast<unsigned char>(ch)));
            auto *form = static_cast<pifgc>(c->imgc_ifc);
            if (upper.compare(0, 8, ":GLOBAL.") != 0 || upper.size() <= 8 || !(c->imgc_flg & IMGC_EMBEDDED) || !form)
                return 0;
            const std::string v = trimmed(p + 1);
            return ickds_set_global(form, upper.c_str() + 8, upper.size() - 8, v.c_str(), v.size()) == 0 ? 1 : 0;
        }
        if (name.size() != 2) return 0;
        int32_t fixed = -1;
        target = find_reference(c, name.c_str(), &fixed);
        if (fixed >= 0 && fixed != IMPRM_SO) return 0;
        value = p + 1;
    }
    if (!target || !target->value) return 0;
    const size_t room = size_t(target->length);
    std::string old(target->value);
    std::string v(value);
    if (target->flags[3] != 'Y')
        for (char &ch : v) ch = char(std::toupper(static_cast<unsigned char>(ch)));
    if (v.size() > room) v.resize(room);
    v.resize(room, ' ');
    std::memcpy(target->value, v.c_str(), room + 1);
    if (!imlc_check_param(c, target)) {
        std::snprintf(target->value, room + 1, "%s", old.c_str());
        return 0;
    }
    return 1;
}

int32_t imsm_ask_argument(pimgc c, const char *text, int32_t length)
{
    if (!text || length <= 0) return 0;
    c->imgc_spa[0] = nullptr;
    std::string t = trimmed(text);
    for (char &ch : t) ch = char(std::toupper(static_cast<unsigned char>(ch)));
    for (size_t i = 0; i < t.size(); ++i) {
        if (t[i] != '&' || i + 1 >= t.size()) continue;
        int32_t fixed = -1;
        impr *p = find_reference(c, t.c_str() + i + 1, &fixed);
        if (!p) continue;
        if (fixed < 0 || fixed == IMPRM_SO) add_to_ask(c, p);
        i += 2;
    }
    return 1;
}

int32_t imsm_exit_argument(pimgc c, const char *text, int32_t length)
{
    delete[] c->imgc_xtx;
    c->imgc_xtx = new (std::nothrow) char[size_t(length) + 1];
    if (!c->imgc_xtx) return 0;
    std::memcpy(c->imgc_xtx, text, size_t(length));
    c->imgc_xtx[length] = 0;
    return 1;
}

int32_t imsm_oscmd_argument(pimgc c, const char *text, int32_t length)
{
    if (!text || length <= 0) return 0;
    delete[] c->imgc_otx;
    c->imgc_otx = new (std::nothrow) char[size_t(length) + 1];
    if (!c->imgc_otx) return 0;
    std::memcpy(c->imgc_otx, text, size_t(length));
    c->imgc_otx[length] = 0;
    c->imgc_oty = 2;
    return 1;
}

int32_t imsm_newuser_argument(pimgc c, const char *text, int32_t length)
{
    if (!text || length <= 0) return 0;
    const std::string t(text, size_t(length));
    const size_t slash = t.find('/');
    const size_t at = t.find('@');
    const std::string user = t.substr(0, std::min(slash, at));
    // A user needs a name, and a "/" a password after it.
    if (user.empty() || (slash != std::string::npos && (slash + 1 >= t.size() || slash + 1 == at))) return 0;
    std::snprintf(c->imgc_un, sizeof c->imgc_un, "%s", user.c_str());
    imad_wipe(c->imgc_pw, sizeof c->imgc_pw);
    if (slash != std::string::npos) std::snprintf(c->imgc_pw, sizeof c->imgc_pw, "%s", t.c_str() + slash + 1);
    c->imgc_flg |= IMGC_NEW_USER;
    return 1;
}

int32_t imsm_newapl_argument(pimgc c, const char *text, int32_t length)
{
    if (!text || length <= 0 || length > 512) return 0;
    std::snprintf(c->imgc_mod, sizeof c->imgc_mod, "%.*s", int(length), text);
    return 1;
}

// ---- the parameter dialogs' field lists

namespace {

// The dialog over the field list. With a toolkit it opens (modal: and is answered before
// this returns; modeless: 1 while it waits for its answer); headless it ends accepted with
// the values as they stand, each checked.
int32_t run_dialog(pimgc c, int32_t modal)
{
    if (imlc_build_param_dialog(c, modal) == 0) return !modal || c->dialog_answer == 1 ? 1 : 0;
    for (int32_t i = 0; i < c->imgc_pr1; ++i)
        if (c->imgc_lpa[i] && !imlc_check_param(c, c->imgc_lpa[i])) {
            imad_show_message(c, c->imgc_msg);
            return 0;
        }
    return 1;
}

void set_fields(pimgc c, impr *const *fields, int32_t count)
{
    for (int32_t i = 0; i < 63; ++i) c->imgc_lpa[i] = i < count ? fields[i] : nullptr;
    c->imgc_lpa[63] = nullptr;
    c->imgc_pr1 = count;
    c->imgc_pr3 = 0;
    c->imgc_cif = count ? c->imgc_lpa[0] : nullptr;
}

}  // namespace

int32_t imlc_ask_queued_params(pimgc c)
{
    int32_t count = 0;
    while (count < 63 && c->imgc_spa[count]) ++count;
    if (count == 0) return 0;
    set_fields(c, c->imgc_spa, count);
    c->imgc_state = 7;
    const int32_t accepted = run_dialog(c, 1);
    c->imgc_state = 3;
    return accepted;
}

int32_t imlc_ask_menu_params(pimgc c)
{
    if (!c->imgc_cmu || (c->imgc_flg & IMGC_PULLDOWN)) {
        imad_set_message(c, 200);
        imad_show_message(c, c->imgc_msg);
        return 0;
    }
    const std::string list = c->imgc_cmu->commands ? c->imgc_cmu->commands->params : std::string();
    if (list.empty()) {
        imad_set_message(c, 201);
        imad_show_message(c, c->imgc_msg);
        return 0;
    }
    impr *fields[63] = {};
    int32_t count = 0;
    for (size_t i = 0; i + 1 < list.size() + 1 && i < list.size(); i += 2) {
        const std::string name = list.substr(i, 2);
        impr *found = nullptr;
        for (impr *p = c->imgc_mdi ? c->imgc_mdi->params : nullptr; p && !found; p = p->next)
            if (p->name == name) found = p;
        if (!found) {
            imad_set_message(c, 208, name.c_str());
            imad_show_message(c, c->imgc_msg);
            return 0;
        }
        if (count < 63) fields[count++] = found;
    }
    set_fields(c, fields, count);
    const int32_t modal = c->imgc_state == 7 ? 1 : 0;
    if (!modal) c->imgc_state = 4;
    const int32_t accepted = run_dialog(c, modal);
    if (!c->imgc_vst) c->imgc_state = 3;
    return accepted;
}

int32_t imlc_ask_application_params(pimgc c)
{
    impr *fields[63] = {};
    int32_t count = 0;
    for (impr *p = c->imgc_mdi ? c->imgc_mdi->params : nullptr; p && count < 63; p = p->next) fields[count++] = p;
    if (count == 0) {
        imad_set_message(c, 201);
        imad_show_message(c, c->imgc_msg);
        return 0;
    }
    set_fields(c, fields, count);
    c->imgc_state = 5;
    const int32_t accepted = run_dialog(c, 0);
    if (!c->imgc_vst) c->imgc_state = 3;
    return accepted;
}

// ---- the menu stack list

int32_t imsc_has_menu_stack(pimgc c) { return c->imgc_mst ? 1 : 0; }

void *imsc_top_exec_context(pimgc c)
{
    imsc_stack *e = c->imgc_mst;
    while (e && e->next) e = e->next;
    return e ? e->value : nullptr;
}

void imsc_push_exec_context(pimgc c, void *value)
{
    if (!value || (c->imgc_mst && value == imsc_top_exec_context(c))) return;
    auto *e = new (std::nothrow) imsc_stack{value, c->imgc_mst};
    if (e) c->imgc_mst = e;
}

void *imsc_pop_exec_context(pimgc c)
{
    imsc_stack *head = c->imgc_mst;
    if (!head) return nullptr;
    void *value = head->value;
    if (head->next) {
        c->imgc_mst = head->next;
        delete head;
    }
    return value;
}

// The elements go; the execution contexts they named stay with the language integration.
void imsc_clear_menu_stack(pimgc c)
{
    while (imsc_stack *head = c->imgc_mst) {
        c->imgc_mst = head->next;
        delete head;
    }
}

void imsc_unwind_menu_stack(pimgc c)
{
    imad_free_command_lists(c, &c->imgc_que);
    imsc_clear_menu_stack(c);
}

void imsc_free_menu_history(pimgc c)
{
    imsc_unwind_menu_stack(c);
    while (imad_saved_state *saved = c->imgc_sav) {
        c->imgc_que = saved->queue;
        c->imgc_mst = saved->stack;
        c->imgc_sav = saved->next;
        imsc_unwind_menu_stack(c);
        delete saved;
    }
    c->imgc_flg &= ~IMGC_LEAVE;
}

int32_t imsc_menu_flag19(pimgc c) { return (c->imgc_flg & IMGC_LEAVE) ? 1 : 0; }
void imsc_set_menu_flag19(pimgc c, int32_t on)
{
    if (on)
        c->imgc_flg |= IMGC_LEAVE;
    else
        c->imgc_flg &= ~IMGC_LEAVE;
}
