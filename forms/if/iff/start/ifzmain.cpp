// The spine of one invocation of the forms runtime: the exported entries, the start-up that
// builds the common-services and engine contexts and reads the command line, the first form's
// run, and the teardown in reverse order with the invocation status (0 ran, 2 the form's run
// failed, 3 the start failed). Also the child-runtime entries and the user-exit error entry.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "icdlg.h"
#include "ifz.h"
#include "item_types.h"
#include "win.h"
#include "iigc.h"
#include "iq.h"
#include "it.h"
#include "istat.h"
#include "jorvane.h"
#include "kolvane.h"

namespace {

pifgc current_engine = nullptr;
void (*engine_start_hook)(pifgc) = nullptr;

constexpr size_t kBufferSize = 788;
constexpr size_t kReasonSize = 244;

struct invocation {
    void *caller;
    void *integration;
    int32_t count;
    char **vector;
    const char *command;
    int32_t ui_first;
    void *engine_link;
    hicgc common = nullptr;
    pifgc engine = nullptr;
    char *buffer = nullptr;
    // The caller's environment record as the integration glue reads it (RUN_PRODUCT).
    iigc_environment *host = nullptr;
    bool ui_started = false;
    int32_t status = 0;
};

std::string fmc(hicgc c, uint32_t number)
{
    char text[1024];
    size_t length = 0;
    const char *found = icgc_message_text(c, number, text, sizeof text, &length);
    return found ? std::string(found, length) : std::string();
}

std::string fmf(pifgc c, uint32_t number)
{
    char text[1024];
    size_t length = 0;
    const char *found = ifgc_message_text(c, number, text, sizeof text, &length);
    return found ? std::string(found, length) : std::string();
}

void reason(invocation &r, const std::string &text)
{
    std::snprintf(r.buffer, kReasonSize, "%s", text.c_str());
}

// The tool-mode vector: the title word, then "-r", "-e" and "-i" or "-w" with the values of the
// three tool-mode keywords that were given.
struct tool_vector {
    int32_t count = 0;
    char **words = nullptr;
};

bool build_tool_vector(tool_vector &out, const char *keyin, const char *keyout, const char *output, bool interactive)
{
    std::string words[7];
    int32_t n = 0;
    words[n++] = "Quendal Merrow 4.5";
    if (keyin) words[n++] = "-r", words[n++] = keyin;
    if (keyout) words[n++] = "-e", words[n++] = keyout;
    if (output) words[n++] = interactive ? "-i" : "-w", words[n++] = output;
    out.words = static_cast<char **>(sif_alloc(sizeof(char *) * size_t(n + 1)));
    if (!out.words) return false;
    for (int32_t i = 0; i < n; ++i) {
        out.words[i] = static_cast<char *>(sif_alloc(words[i].size() + 1));
        if (!out.words[i]) return false;
        std::memcpy(out.words[i], words[i].c_str(), words[i].size() + 1);
    }
    out.count = n;
    return true;
}

// Takes down what exists when a fault ends the invocation while catch-term is on.
void emergency_shutdown(void *argument)
{
    auto &r = *static_cast<invocation *>(argument);
    if (r.common && r.common->engine) {
        pifgc e = r.common->engine;
        icgc_sql_unregister(r.common);
        if (e->exit_callback) e->exit_callback();
        ipfbv_end_form_session(e->language, 1);
        icvbaf_shutdown_ui(r.common);
        ifz_close_message_file(e);
    }
    std::fflush(nullptr);
    if (r.common) sif_unload_user_exits(r.common);
}

int32_t run_invocation(void *argument)
{
    auto &r = *static_cast<invocation *>(argument);
    // A runtime started as a service of the tools-integration layer is handed its manager vector.
    if (r.caller) r.host = iigc_host_environment_create(r.caller);
    icstat created = icgc_create(r.host ? static_cast<void *>(r.host) : r.caller, &r.common, 1);
    r.buffer = static_cast<char *>(sif_alloc(kBufferSize));
    if (!r.buffer) {
        icgc_destroy(r.common);
        iigc_host_environment_free(r.host);
        sif_message_box("Unable to allocate memory");
        return 0;
    }
    if (created != IC_OK) {
        r.common = nullptr;
        if (created == IC_NO_MESSAGE_FILE) ic_locate_message_file("FMC", r.buffer, kReasonSize);
        r.status = 3;
        if (r.buffer[0]) sif_message_box(r.buffer);
        sif_free(r.buffer);
        iigc_host_environment_free(r.host);
        return 3;
    }
    hicgc common = r.common;
    common->engine_link = r.engine_link;
    tool_vector tools;
    char *terminal_file = nullptr, *terminal_name = nullptr;
    char **split = nullptr;
    int32_t split_count = 0;
    nnpm_list *start_list = nullptr, *start_second = nullptr;
    int32_t count = r.count;
    char **vector = r.vector;
    std::string converted_storage;
    char **converted = nullptr;
    int32_t converted_count = 0;
    char **joined = nullptr;
    bool ran = false;

    if (ifgc_create(&r.engine, common) != 0) {
        reason(r, "Cannot allocate memory");
        r.engine = nullptr;
    }
    pifgc e = r.engine;
    // A form run shows its text items through the runtime's own text item type; a start hook
    // may put another in its place.
    if (e) iw_register_item_types(e, 1);
    if (e && engine_start_hook) engine_start_hook(e);
    auto start = [&]() -> int32_t {
        if (!e) return 0;
        current_engine = e;
        if (r.integration) {
            iigc_set_context_part(r.integration, IIGC_ENGINE, e);
            e->integration = r.integration;
        }
        r.buffer[0] = '\0';
        uint32_t flags = IFGC_START_FLAGS;
        if (r.command) {
            if (iczmcv_split_words(common, r.command, &split_count, &split) != 0) return reason(r, fmc(common, 1102)), 3;
            count = split_count;
            vector = split;
        }
        if (ifz_open_message_file(e) != 0) {
            ic_locate_message_file("FMF", r.buffer, kReasonSize);
            return 3;
        }
        // Old-style command lines carried in one argument.
        if (count == 2 && std::strlen(vector[1]) >= 8 &&
            (strncasecmp(vector[1], "V30CMDL", 7) == 0 || strncasecmp(vector[1], "V40CMDL", 7) == 0)) {
            const bool old_switches = strncasecmp(vector[1], "V30CMDL", 7) == 0;
            char **words = nullptr;
            int32_t n = 0;
            if (iczmcv_split_words(common, vector[1] + 8, &n, &words) != 0) return 3;
            if (old_switches) {
                const int32_t failed = n > 1 ? ifkprg_convert_old_switches(e, n - 1, words + 1, &converted, &converted_count)
                                             : (converted = static_cast<char **>(sif_alloc(sizeof(char *))), 0);
                ifz_free_words(n, words);
                if (failed || !converted) return 3;
                joined = static_cast<char **>(sif_alloc(sizeof(char *) * size_t(converted_count + 2)));
                if (!joined) return 3;
                joined[0] = vector[0];
                for (int32_t i = 0; i < converted_count; ++i) joined[i + 1] = converted[i];
                vector = joined;
                count = converted_count + 1;
            } else {
                converted = words;
                converted_count = n;
                vector = words;
                count = n;
            }
        }
        const char *keyin = nullptr, *keyout = nullptr, *output = nullptr;
        bool interactive = true;
        if (count > 1) {
            int32_t failure = 0;
            icrg_parser_request request{0x3B, count, vector, ifz_startup_keyword_table, 12, 968, 924,
                                        &start_list, &start_second, &failure};
            int32_t ask = 0;
            if (icrg_resolve_data_parameter(common, &request, &ask) != 0) {
                const std::string extra = failure ? fmc(common, uint32_t(failure)) : std::string();
                ifkprg_show_usage(e, extra.empty() ? nullptr : extra.c_str());
                return 3;
            }
            int32_t present = 0, missing = 0;
            auto value = [&](uint32_t keyword) { return ifkprg_keyword_value(common, start_list, keyword, &present, &missing); };
            if (const char *terminal = value(910)) {
                const char *colon = std::strrchr(terminal, ':');
                if (colon) {
                    terminal_file = static_cast<char *>(sif_alloc(size_t(colon - terminal) + 1));
                    if (terminal_file) std::memcpy(terminal_file, terminal, size_t(colon - terminal));
                }
                const char *name = colon ? colon + 1 : terminal;
                terminal_name = static_cast<char *>(sif_alloc(std::strlen(name) + 1));
                if (terminal_name) std::strcpy(terminal_name, name);
            }
            const char *state = value(1043);
            if (missing) return 3;
            if (present && state) {
                const std::string maximize = fmc(common, 1045), minimize = fmc(common, 1046);
                if (maximize.empty() || minimize.empty()) return 3;
                const size_t n = std::strlen(state);
                if (ics_compare(common, maximize.c_str(), maximize.size(), state, n, 1) == 0)
                    common->icgc_flg |= ICGC_WINDOW_MAXIMIZE;
                if (ics_compare(common, minimize.c_str(), minimize.size(), state, n, 1) == 0)
                    common->icgc_flg |= ICGC_WINDOW_MINIMIZE;
            }
            const char *inter = value(908);
            interactive = inter && icrg_is_reserved_name(common, inter, std::strlen(inter));
            keyin = value(957);
            keyout = value(958);
            output = value(962);
            if (!interactive && !keyin) {
                ifkprg_show_usage(e, fmf(e, 2016).c_str());
                return 3;
            }
            if (keyin && ((output && std::strcmp(output, keyin) == 0) || (keyout && std::strcmp(keyout, keyin) == 0))) {
                ifkprg_show_usage(e, fmf(e, 2017).c_str());
                return 3;
            }
            if (!build_tool_vector(tools, keyin, keyout, output, interactive)) return 3;
        }
        if (r.ui_first) {
            const std::string title = fmc(common, 226);
            if (icvbaf_start_ui(common, 0x36F, tools.words ? tools.count : count, tools.words ? tools.words : vector,
                                title.c_str(), terminal_file, terminal_name, 1) != 0) {
                if (common->last_failure == 34) {
                    char text[kReasonSize];
                    std::snprintf(text, sizeof text, fmc(common, 34).c_str(), common->resource_path ? common->resource_path : "");
                    reason(r, text);
                    common->last_failure = 0;
                } else if (common->last_failure) {
                    reason(r, fmc(common, uint32_t(common->last_failure)));
                }
                return 3;
            }
        }
        char *module = nullptr, *user = nullptr;
        nnpm_list *first = nullptr, *second = nullptr;
        if (ifkprg_read_parameters(e, count, vector, r.ui_first, &module, &user, &flags, &first, &second) != 0) return 3;
        e->parameters = first;
        e->ifgc_flg = flags;
        {
            // The record, play and state-log files; the modes whose files opened are on.
            int32_t present = 0, missing = 0;
            auto path = [&](uint32_t keyword) {
                const char *v = ifkprg_keyword_value(common, first, keyword, &present, &missing);
                return present && v && *v ? v : nullptr;
            };
            const char *record = path(1051), *play = path(1052), *log = path(1053);
            iq_open_recorder(e, record, play, log);
        }
        if (icgc_set_connect_strings(common, user, nullptr) != IC_OK) {
            reason(r, fmc(common, 1103));
            if (second) nnpmlde(common->common_area, second);
            return 3;
        }
        const int32_t started = ifz_start_user_interface(e, common->application, tools.count, tools.words,
                                                         terminal_file, terminal_name);
        if (started != 0) {
            reason(r, started == 14 ? fmf(e, 918) : fmc(common, 1104));
            if (second) nnpmlde(common->common_area, second);
            return 3;
        }
        r.ui_started = true;
        ran = true;
        // On a display the person there answers the logon dialog; headless nobody would.
        if (common->application && !e->logon_dialog && win_on_display()) {
            e->logon_dialog = icdlg_engine_logon;
            e->logon_dialog_data = common;
        }
        if (common->application) ifmc_show_working(e, nullptr);
        const std::string name = module;
        int32_t form_entry = 0, form_sequence = 0;
        if (flags & IFGC_STATISTICS) {
            const istat_caller caller{common, [](void *, size_t size) { return std::calloc(1, size); },
                                      [](void *, void *block) { std::free(block); },
                                      (common->icgc_flg & ICGC_TIMED_STATISTICS) ? ISTAT_GLOBAL_TIMING : 0u};
            e->statistics = istat_create(&caller);
            if (istat_declare_entry(e->statistics, ISTAT_OBJECT, name.c_str(), nullptr, nullptr, 0, 0, &form_entry))
                istat_record_event(e->statistics, ISTAT_BEGIN, form_entry, 1, name.c_str(), &form_sequence, 0, 0);
        }
        const int32_t run = ifzexe_run_named_form(e, name.c_str(), name.size(), second);
        if (second) nnpmlde(common->common_area, second);
        iq_close_recorder(e);
        if (e->statistics) {
            istat_record_event(e->statistics, ISTAT_END, form_entry, 1, name.c_str(), &form_sequence, 0, 0);
            istat_close(e->statistics);
            e->statistics = nullptr;
        }
        if (run != 0) {
            ifzmac_run_failure_message(e, run, name.c_str());
            return 2;
        }
        return 0;
    };
    r.status = start();
    if (e && common->application) ifmc_clear_busy(e);
    if (!r.ui_started && common->application) {
        // The interface started for the keyword reading but the run never began.
        icvbaf_shutdown_ui(common);
    }
    if (e) {
        if (e->integration) iigc_end_integration(static_cast<iigc_context *>(e->integration));
        if (e->exit_callback) e->exit_callback();
        ipfbv_end_form_session(e->language, 1);
        ifz_end_user_interface(e, 1);
        ifz_close_message_file(e);
    }
    (void)ran;
    if (start_list) nnpmlde(common->common_area, start_list);
    if (start_second) nnpmlde(common->common_area, start_second);
    ifz_free_words(tools.count, tools.words);
    ifz_free_words(split_count, split);
    ifz_free_words(converted_count, converted);
    sif_free(joined);
    sif_free(terminal_file);
    sif_free(terminal_name);
    if (r.buffer[0]) sif_message_box(r.buffer);
    std::fflush(nullptr);
    if (e) ifgc_destroy(e);
    icgc_destroy(common);
    r.common = nullptr;
    iigc_host_environment_free(r.host);
    r.host = nullptr;
    current_engine = nullptr;
    sif_free(r.buffer);
    return r.status;
}

}  // namespace

pifgc ifz_current_context() { return current_engine; }

void ifz_set_engine_start_hook(void (*hook)(pifgc)) { engine_start_hook = hook; }

int32_t ifsy_indirect_ref(pifgc c, const char *name, size_t length, char **value, size_t *value_length)
{
    if (!name || length == 0 || name[0] != '&') return 0;
    return ifzprs_resolve_reference(c, name + 1, length - 1, value, value_length);
}

int32_t ifz_main_runtime(void *caller, void *integration, int32_t count, char **vector, const char *command,
                         int32_t ui_first, void *engine_link)
{
    invocation r{caller, integration, count, vector, command, ui_first, engine_link};
    return sif_guarded_run(iccd_config_flag("MERROW45_CATCHTERM", 1), &run_invocation, &emergency_shutdown, &r);
}

int32_t if4_dispatch_entry(void *caller, void *engine_link, int32_t skip, int32_t count, char **vector,
                           int32_t ui_first)
{
    if (skip) return 0;
    return ifz_main_runtime(caller, nullptr, count, vector, nullptr, ui_first, engine_link);
}

int32_t ifz_start_user_interface(pifgc c, ut_context *application, int32_t count, char **vector, const char *file,
                                 const char *name)
{
    if (!application) {
        const int32_t status = icvbaf_start_ui(c->common, 0x16B, count, vector, nullptr, file, name, 1);
        if (status != 0) {
            if (c->common->last_failure == 34) c->common->last_failure = 0;
            return status;
        }
    }
    // Forms' toolbars and canvases may hold icon buttons; the class is the application's, so a
    // second form of the same run finds it registered.
    ut_context *tk = c->common->application;
    if (!tk) return 0;
    ui_string class_name{const_cast<char *>("ibutton"), -1, 0};
    if (ui_view_class *known = uivcfd(tk, &class_name)) c->common->class_handle = known;
    else itbt_register_icon_button(c->common, nullptr);
    return 0;
}

void ifz_end_user_interface(pifgc c, int32_t shut_down)
{
    if (shut_down) icvbaf_shutdown_ui(c->common);
}

int32_t ifz_user_exit_error(const char *text)
{
    pifgc c = current_engine;
    if (!c) return 0;
    if (!text) {
        c->message_buffer[0] = '\0';
        return 0;
    }
    std::snprintf(c->message_buffer, 1024, "%s", text);
    if (c->current_run) ifzmsg_issue(c, 100, c->message_buffer);
    return 0;
}

extern "C" {

int32_t if4man(void *caller, void *engine_link, int32_t skip, int32_t count, char **vector)
{
    return if4_dispatch_entry(caller, engine_link, skip, count, vector, 1);
}

int32_t if4cal(void *caller, void *engine_link, int32_t skip, int32_t count, char **vector)
{
    return if4_dispatch_entry(caller, engine_link, skip, count, vector, 0);
}

int32_t kafcal(const char *command)
{
    void *work = sif_alloc(256);
    const int32_t result = command && work ? sif_run_and_wait(command, 1) : 3;
    sif_free(work);
    return result;
}

int32_t ifzcal(char *command, int32_t length)
{
    if (command) command[length] = '\0';
    return kafcal(command);
}

int32_t exiterr(const char *text) { return ifz_user_exit_error(text); }

}  // extern "C"
