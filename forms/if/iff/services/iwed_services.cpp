// Alerts, product services, the default dialog size, the platform's resource file and the
// empty hooks. Entry points: ic_common_alert, iwed_find_alert_by_name, iwed_find_alert,
// iwed_show_alert, iwed_product_service_name, iwed_default_screen_size,
// iwed_resource_file_name, iwed_platform_suffix, iwed_find_resource_file, the hooks and
// iwed_clear_failure_code. The lock bytes are in iwed_lockbytes.cpp.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "ifkzqn.h"
#include "ifz.h"
#include "iigc.h"
#include "iq.h"
#include "iwed.h"
#include "kolvane.h"

namespace {

ui_string counted(const char *text, uint32_t length)
{
    return ui_string{const_cast<char *>(text ? text : ""), text ? int32_t(length) : 0, 0};
}

ui_string terminated(const char *text) { return ui_string{const_cast<char *>(text), int32_t(std::strlen(text)), 0}; }

// The toolkit's button (1, 2 or 4) as the alert's answer.
int32_t answer_of(int32_t button)
{
    return button == 1 ? 9001 : button == 2 ? 9002 : button == 4 ? 9003 : 0;
}

// Headless there is no toolkit to show an alert: the host's answer, else its default button.
int32_t headless_answer(pifgc c, const char *message, int32_t style, int32_t default_button)
{
    if (ifz_operator_answers.ask) return ifz_operator_answers.ask(c, message ? message : "", style, ifz_operator_answers.data);
    return answer_of(default_button ? default_button : 1);
}

struct label_texts {
    char title[123];
    char buttons[3][33];
};

}  // namespace

int32_t ic_common_alert(hicgc c, int32_t style, const char *text, int32_t button1, int32_t button2, int32_t button3,
                        int32_t default_button)
{
    label_texts t{};
    ui_alert_attrs attrs{};
    attrs.mask = UIALA_ICON | UIALA_BUTTONS | UIALA_DEFAULTBUTTON | UIALA_TITLE;
    attrs.icon = style;
    attrs.default_button = default_button;
    ic_msgfile_text(c, c->message_file, 223, t.title, sizeof t.title, nullptr);
    attrs.title = terminated(t.title);
    if (text) {
        attrs.message = terminated(text);
        attrs.mask |= UIALA_MESSAGE;
    }
    const int32_t numbers[3] = {button1, button2, button3};
    ui_string *labels[3] = {&attrs.yes_label, &attrs.no_label, &attrs.cancel_label};
    for (int32_t i = 0; i < 3; ++i) {
        if (!numbers[i]) continue;
        ic_msgfile_text(c, c->message_file, uint32_t(numbers[i]), t.buttons[i], sizeof t.buttons[i], nullptr);
        *labels[i] = terminated(t.buttons[i]);
        attrs.mask |= 0x10u << i;
        attrs.buttons |= 1 << i;
    }
    if (!c->application) return c->engine ? headless_answer(c->engine, text, style, default_button) : answer_of(1);
    ui_alert *alert = uialc(c->application, &attrs);
    if (!alert) return 0;
    int32_t answer = 0;
    uialru(c->application, alert, &answer);
    uiald(c->application, alert);
    return answer;
}

int32_t iwed_find_alert_by_name(pifgc c, iffm *form, const char *name, size_t length, iwed_alert **alert)
{
    *alert = nullptr;
    for (iwed_alert *a = form ? form->alerts : nullptr; a; a = a->next) {
        if (a->name_length == length && ics_compare(c->common, a->name, a->name_length, name, length, 1) == 0) {
            *alert = a;
            return 0;
        }
    }
    return 1;
}

int32_t iwed_find_alert(pifgc, iffm *form, int32_t identifier, iwed_alert **alert)
{
    *alert = nullptr;
    for (iwed_alert *a = form ? form->alerts : nullptr; a; a = a->next) {
        if (a->identifier == identifier) {
            *alert = a;
            return 0;
        }
    }
    return 1;
}

void iwed_alert_attrs(pifgc c, const iwed_alert *a, ui_alert_attrs *attrs, int32_t *motif_out)
{
    *attrs = ui_alert_attrs{};
    attrs->mask = UIALA_ICON | UIALA_BUTTONS | UIALA_DEFAULTBUTTON | UIALA_TITLE;
    const bool motif = c->common->platform_kind == ICPL_MOTIF;
    if (motif_out) *motif_out = motif;
    const iwed_alert_runtime &run = a->definition.runtime;
    if (run.title && run.title_length)
        attrs->title = counted(run.title, run.title_length);
    else if (a->title.text && a->title.length)
        attrs->title = counted(a->title.text, a->title.length);
    attrs->icon = (a->flags & IWED_STYLE_1) ? 1 : (a->flags & IWED_STYLE_2) ? 2 : 3;
    // Button places: 1 first, 2 second, 4 third; on Motif the second and third change places.
    const int32_t places[3] = {1, motif ? 4 : 2, motif ? 2 : 4};
    ui_string *slots[3] = {&attrs->yes_label, &attrs->no_label, &attrs->cancel_label};
    for (int32_t i = 0; i < 3; ++i) {
        const bool own = run.labels[i] != nullptr;
        const bool stored = a->labels[i].text && a->labels[i].length;
        if (!own && !stored) continue;
        const int32_t place = places[i];
        const int32_t slot = place == 1 ? 0 : place == 2 ? 1 : 2;
        *slots[slot] = own ? terminated(run.labels[i]) : counted(a->labels[i].text, a->labels[i].length);
        attrs->mask |= 0x10u << slot;
        attrs->buttons |= place;
    }
    attrs->default_button = (a->flags & IWED_DEFAULT_1)   ? 1
                            : (a->flags & IWED_DEFAULT_2) ? places[1]
                            : (a->flags & IWED_DEFAULT_3) ? places[2]
                                                          : 0;
    if (a->definition.message && a->definition.message_length) {
        attrs->message = counted(a->definition.message, a->definition.message_length);
        attrs->mask |= UIALA_MESSAGE;
    }
    if (a->colours) {
        attrs->fg_color = uint32_t(a->colours[0]);
        attrs->bg_color = uint32_t(a->colours[1]);
        attrs->mask |= UIALA_FGCOLOR | UIALA_BGCOLOR;
    }
    attrs->mask |= UIALA_USE3D | UIALA_DIRECTION;
    const iffm *form = c->ifgc_cfm ? c->ifgc_cfm : a->form;
    attrs->use3d = form && form->record ? int32_t(iffix_word(form->record + 0xAC)) : 0;
    attrs->direction = a->definition.coordinates ? a->definition.coordinates
                       : a->form                 ? iffm_form_attr(c, a->form, 54)
                                                 : 0;
}

int32_t iwed_show_alert(pifgc c, iwed_alert *a)
{
    ui_alert_attrs attrs;
    int32_t motif = 0;
    iwed_alert_attrs(c, a, &attrs, &motif);
    char title[123];
    if (!attrs.title.text) {
        ic_msgfile_text(c->common, c->common->message_file, 223, title, sizeof title, nullptr);
        attrs.title = terminated(title);
    }
    int32_t answer = 0;
    const char *labels[3] = {};
    std::string label_texts[3];
    for (int32_t i = 0; i < 3; ++i) {
        if (a->definition.runtime.labels[i])
            labels[i] = a->definition.runtime.labels[i];
        else if (a->labels[i].text && a->labels[i].length)
            labels[i] = (label_texts[i] = std::string(a->labels[i].text, a->labels[i].length)).c_str();
    }
    const bool played = c->recorder && (c->ifgc_flg & IFGC_PLAYING);
    if (played) {
        // During play the alert is not shown: the play file's ALERT statement names the button.
        answer = answer_of(c->recorder->replay_alert(c, labels));
    } else if (c->common->application) {
        if (ui_alert *alert = uialc(c->common->application, &attrs)) {
            itcn_clear_busy(c->common);
            int32_t button = 0;
            uialru(c->common->application, alert, &button);
            uiald(c->common->application, alert);
            answer = answer_of(button);
        }
    } else {
        std::string message(attrs.message.text ? attrs.message.text : "", size_t(attrs.message.length));
        answer = headless_answer(c, message.c_str(), attrs.icon, attrs.default_button);
    }
    if (motif && !played) answer = answer == 9002 ? 9003 : answer == 9003 ? 9002 : answer;
    if (c->recorder && (c->ifgc_flg & (IFGC_RECORDING | IFGC_STATE_LOG)))
        c->recorder->record_alert(c, answer >= 9001 && answer <= 9003 ? labels[answer - 9001] : nullptr);
    return answer;
}

// ---- product services

namespace {

struct service_row {
    const char *name;
    bool in_process;
    const char *program;
    uint32_t kind;
};
// The runtime's services; the table ends at the row without a name.
const service_row kServices[] = {
    {"if4man", true, "tavrock", 0x11},
    {"zqn_yx40_gen", false, "forms generator", 2},
    {"zqn_yl40_run", true, "tavrock", 0x11},
    {"zqn_yl40_rund", true, "tavrock", 0x11},
    {"zqn_ym20_run", false, "cardovix", 2},
    {"zqn_ym20_batch", false, "cardovix", 2},
    {"zqn_ym20_conb", false, "dunmarr", 2},
    {"zqn_zb20_run", false, "graphics runtime", 2},
    {"zqn_zb20_batch", false, "graphics batch", 2},
    {"zqn_zk21_run", false, "book viewer", 2},
    {"zqn_ym20_run", false, "cardovix16", 2},
    {"zqn_ym20_batch", false, "cardovix16", 2},
    {"zqn_ym20_conb", false, "dunmarr16", 2},
    {"zqn_zb20_run", false, "graphics runtime16", 2},
    {"zqn_zb20_batch", false, "graphics batch16", 2},
    {"zqn_zk21_run", false, "book viewer16", 2},
    {"akaf", true, "", 1},
    {"akaf45", true, "", 1},
    {"akaf45c", true, "", 1},
    {"arunkvx25b", false, "arunkvx25b", 2},
    {"nnitini", true, "", 1},
    {"nnmsini", true, "", 1},
    {"MERROW_EDITOR", true, "", 3},
    {"", false, "", 0x8000},
};

}  // namespace

int32_t iwed_product_service_name(int32_t product, int32_t batch, int32_t *separate_program)
{
    const char *service = nullptr;
    switch (product) {
    case IIGC_MERROW: service = "zqn_yl40_run"; break;
    case IIGC_OSTREL: service = batch ? "zqn_zb20_batch" : "zqn_zb20_run"; break;
    case IIGC_TARVEX: service = batch ? "zqn_ym20_batch" : "zqn_ym20_run"; break;
    case IIGC_SABRIN:
    case IIGC_SABRIN20: service = "zqn_zk21_run"; break;
    default: return 1;
    }
    const size_t length = std::strlen(service);
    for (const service_row *row = kServices; *row->name; ++row) {
        if (std::strncmp(row->name, service, length) != 0) continue;
        if (separate_program) *separate_program = row->in_process ? 0 : 1;
        return 0;
    }
    return 1;
}

int32_t iwed_default_screen_size(int32_t platform, int32_t *width, int32_t *height)
{
    const bool small = platform == ICPL_MAC || platform == ICPL_WINDOWS;
    *width = small ? 600 : 640;
    *height = small ? 400 : 480;
    return 0;
}

int32_t iwed_platform_suffix(int32_t platform, const char **text)
{
    switch (platform) {
    case ICPL_MOTIF: *text = "motif"; return 0;
    case ICPL_MAC: *text = "mac"; return 0;
    case ICPL_WINDOWS: *text = "windows"; return 0;
    case ICPL_PM: *text = "pm"; return 0;
    case ICPL_CHARACTER: {
        const char *device = std::getenv("MERROW_DEVICE");
        if (!device || !*device) device = std::getenv("TERM");
        *text = device && *device ? device : "vt220";
        return 0;
    }
    case ICPL_BLOCK: *text = "bm"; return 0;
    case ICPL_X: *text = "x"; return 0;
    case ICPL_OPEN_LOOK: *text = "ol"; return 0;
    default: return 1;
    }
}

int32_t iwed_find_resource_file(hicgc, char *name, size_t name_size, int32_t file_kind, int32_t language_variant,
                                int32_t extra, const char **product, const char **release)
{
    if (!name || name_size == 0) return 1;
    char found[512] = {};
    sl_result result{};
    sl_search search{};
    if (slfindinit(&result, &search) != 1) return 1;
    search.prefix = "QDL_";
    search.product = "MERROW";
    search.suffix = "45";
    if (product && release) {
        *product = "MERROW";
        *release = "45";
    }
    // The search itself falls back to the file without language and to the "US" variant.
    const int n_found = slfindfile(&result, &search, file_kind, name, language_variant, extra, found, sizeof found);
    slfinddispose(&search);
    if (n_found <= 0 || !found[0]) return 1;
    const size_t n = std::min(std::strlen(found), name_size - 1);
    std::memcpy(name, found, n);
    name[n] = '\0';
    return 0;
}

int32_t iwed_resource_file_name(hicgc c, int32_t platform, char *name, size_t name_size, char *suffix,
                                size_t suffix_size)
{
    const char *text = nullptr;
    if (!name || !suffix || iwed_platform_suffix(platform, &text) != 0) return 1;
    if (name_size < 4) return 1;
    std::memcpy(name, "fmr", 4);
    if (iwed_find_resource_file(c, name, name_size, 4, 1, platform != 6, nullptr, nullptr) != 0) return 1;
    const size_t n = std::strlen(text);
    if (n >= suffix_size) return 1;
    std::memcpy(suffix, text, n + 1);
    return 0;
}

void iwed_noop_logon_hook(hicgc) {}

void iwed_noop_print_hook(hicgc, void *, const char *) {}

void iwed_clear_failure_code(hicgc c) { c->last_failure = 0; }
