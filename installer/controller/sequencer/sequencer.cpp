// The sequencer record and its calls: made by yvsqin with the message state, the interpreter
// context and the interpreter; started by yvsqsi (command line, variables, the start-up script
// with its language loop, registrations and products, the run decided); finished by yvsqpxt with
// the result file, and ended by yvsqds.
//
// Entry points: yvsqin, yvsqsi, yvsqip, yvsqdp, yvsqpxt, yvsqds, yvsqcl, yvsqspl, yvsqsls,
// yvsqgap, yvsqgip, yvsqugvs, yvsqugpl, yvsqugoh, yvsquri, yvsqgcn, yvsqasp, yvsqcla, yvsqgos,
// yvsqsrv, yvsqps, yvsqevs. Read beside it: command_line.cpp, install_sequence.cpp.
#include "sequencer_internal.h"

#include "vantrel_builtins.h"

#include "drives.h"

#include <strings.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

using namespace vantrel;

namespace {

void copy_text(char *target, size_t size, const std::string &text)
{
    std::snprintf(target, size, "%s", text.c_str());
}

void free_text(char *&text)
{
    yvsdfm(text);
    text = nullptr;
}

// The message state for the language: 0, 5 or 13 with the failure text.
int32_t make_message_state(yvsqrecord *sequencer, std::string &failure)
{
    yvnlsdl();
    sssetphclr();
    yvnlhandle *handle = yvnlsmk();
    if (!handle) {
        failure = "Memory Failure:Memory Allocation of Message State Failed";
        return 5;
    }
    const char *language = sequencer->language_specification[0] ? sequencer->language_specification : nullptr;
    if ((language ? yvnlinl(handle, language) : yvnlinw(handle)) != 0) {
        yvnlsh_Shutdown(handle);
        char sought[1100];
        failure = "NLS Failure:Message File cannot be initialized properly";
        if (yvnl_sought_file(sought, sizeof sought) < sizeof sought)
            failure += std::string(" (") + sought + " cannot be read)";
        return 13;
    }
    sequencer->session.messages = handle;
    return 0;
}

void end_message_state(yvsqrecord *sequencer)
{
    if (sequencer->session.messages)
        yvnlsh_Shutdown(static_cast<yvnlhandle *>(sequencer->session.messages));
    sequencer->session.messages = nullptr;
}

// The built-in namespace, through the registration routine of the controller's table.
yvnsspace *builtin_table(yvmmctx *context) { return vantrel_builtin_table(context); }

// A variable read through the core services, else the environment or the configuration files;
// false when its value does not fit the record's field of 260 bytes.
bool read_home(const char *name, char *field)
{
    char value[1024] = "";
    if (yvsdtr7(name, value, sizeof value) != 0 || !value[0]) {
        value[0] = '\0';
        if (yvsdtr6(name, value, sizeof value) != 0)
            value[0] = '\0';
    }
    if (std::strlen(value) > 259)
        return false;
    copy_text(field, 260, value);
    return true;
}

void destroy_model_value(yvmmctx *context, void *value)
{
    if (yvvlir(context, value))
        yvrdds(context, value);
    else if (yvvlip(context, value))
        yvpdds(context, value);
    else if (yvvlig(context, value))
        yvgpds(context, value);
    else if (yvvlim(context, value))
        yvvmds(context, value);
    else
        yvvlds(context, value);
}

void release_listed(yvsqrecord *sequencer)
{
    if (sequencer->listed)
        yvnsds(sequencer->session.context, static_cast<yvnsspace *>(sequencer->listed),
               [](yvmmctx *c, void *v) { yvsgds(c, v); }, destroy_model_value);
    sequencer->listed = nullptr;
}

void destroy_record(yvsqrecord *sequencer)
{
    for (char **text : {&sequencer->products_directory, &sequencer->install_list, &sequencer->deinstall_list,
                        &sequencer->error_message, &sequencer->error_detail, &sequencer->response_source,
                        &sequencer->response_destination, &sequencer->result_file})
        free_text(*text);
    yvsdfm(sequencer->session.last_error);
    yvsdfm(sequencer->session.product_home);
    std::free(sequencer);
}

void set_text_variable(yvsqrecord *sequencer, const char *name, const char *text)
{
    yvinrecord *record = sequencer->session.record;
    yvinssv(sequencer->session.context, record, record->global, name, text);
}

// A LIST of STRING bound in the namespace from a comma-separated text.
void set_name_list(yvsqrecord *sequencer, yvnsspace *space, const char *name, const char *names)
{
    yvmmctx *context = sequencer->session.context;
    void *first = yvlsmk(context);
    if (!first)
        return;
    yvvl list = yvvlml(context, first);
    yvnsao(context, space, list);
    char **array = nullptr;
    uint16_t count = 0;
    if (names && yvtxsa(names, ',', &count, &array, 1) && array) {
        for (uint16_t i = 0; i < count; ++i) {
            yvvl item = yvvlms(context, yvsgmk(context, array[i]));
            yvnsao(context, space, item);
            yvnsao(context, space, yvvlml(context, yvlsad(context, item, first)));
        }
        yvtxfsa(array, count);
    }
    yvnsbn(context, space, yvvrmk(context, space, name), list);
}

// Step 3 of the start: the sequencer variables before the start-up script.
void define_variables(yvsqrecord *sequencer)
{
    yvmmctx *context = sequencer->session.context;
    yvinrecord *record = sequencer->session.record;
    yvnsspace *global = record->global;
    if (sequencer->products_directory)
        set_text_variable(sequencer, "product_home", sequencer->products_directory);
    if (sequencer->installation_mode == 3) {
        // The home of a bootstrap run is the installer's directory without its "BIN" parts.
        std::string home;
        const char *base = sequencer->home_base;
        for (size_t i = 0; base[i];) {
            if (yvtxsm(base + i, "BIN", 3) && std::strlen(base + i) >= 3) {
                i += 3;
                continue;
            }
            home += base[i++];
        }
        while (home.size() > 3 && (home.back() == '\\' || home.back() == '/'))
            home.pop_back();
        yvinsz(context, record, home.c_str());
        copy_text(sequencer->home_directory, sizeof sequencer->home_directory, home);
    }
    yvinsbv(context, record, global, "silent_mode", sequencer->silent);
    yvinsbv(context, record, global, "switch_homes", sequencer->switch_homes);
    const char *action = sequencer->install_list ? "install" : sequencer->deinstall_list ? "deinstall" : "user";
    yvinsav(context, record, global, "bootstrap_action", action);
    if (sequencer->install_list)
        set_name_list(sequencer, global, "selected_products", sequencer->install_list);
    else if (sequencer->deinstall_list)
        set_name_list(sequencer, global, "selected_registries", sequencer->deinstall_list);
}

yvvl global_value(yvsqrecord *sequencer, const char *name)
{
    yvmmctx *context = sequencer->session.context;
    yvnsspace *global = sequencer->session.record->global;
    return yvnslu(context, global, yvvrmk(context, global, name));
}

std::string string_of(yvsqrecord *sequencer, yvvl value)
{
    if (yvvltp(value) != YVVL_STRING)
        return "";
    const char *text = yvsgrd(sequencer->session.context, yvvlgd(sequencer->session.context, value));
    return text ? text : "";
}

std::string working_directory()
{
    char buffer[260];
    return yvsdwd(buffer, sizeof buffer) == 0 ? buffer : ".";
}

// Step 8 of the start: registrations and products; it never fails.
void load_registrations_and_products(yvsqrecord *sequencer)
{
    yvinsession *session = &sequencer->session;
    yvmmctx *context = session->context;
    yvinrecord *record = session->record;
    std::string home = string_of(sequencer, global_value(sequencer, "QUENDAL_HOME"));
    std::string shared = string_of(sequencer, global_value(sequencer, "SHARED_QUENDAL_HOME"));
    yvvl product_home = global_value(sequencer, "product_home");
    std::string products =
        yvvltp(product_home) == YVVL_STRING ? string_of(sequencer, product_home) : working_directory();
    products = products.substr(0, 259);
    yvvl mode = global_value(sequencer, "installation_mode");
    int32_t number = -1;
    if (yvvltp(mode) == YVVL_ATOM) {
        char text[1024] = "";
        if (const char *atom = yvsgrd(context, yvvlgd(context, mode)))
            yvtxcp(text, atom, sizeof text - 1);
        const char *bare = text[0] == '\'' ? text + 1 : text;
        std::string name(bare, strnlen(bare, 20));
        number = yvtxsm(name.c_str(), "stand_alone", 65535) ? 0
                 : yvtxsm(name.c_str(), "local", 65535)     ? 1
                 : yvtxsm(name.c_str(), "configuration", 65535) ? 2
                 : yvtxsm(name.c_str(), "shared", 65535)    ? 4
                                                            : -1;
    }
    sequencer->installation_mode = number;
    yvinsj(context, record, uint32_t(number));
    int32_t line = 0, result = 0;
    auto read = [&](const std::string &path, uint32_t mode_number) {
        std::vector<char> text(path.begin(), path.end());
        text.resize(path.size() + 261, '\0');
        void *mode_value = yvnmmk(context, mode_number);
        yvinsr(session, text.data(), &line, mode_value, &result);
        yvnmds(context, mode_value);
    };
    read(home.empty() ? std::string(sequencer->home_directory) : home, 1);
    yvcsmcdm();
    char clients[1024] = "";
    if (yvsagccd(clients) == 0 && clients[0])
        read(clients, 2);
    if (!shared.empty())
        read(shared, 4);
    int32_t listed = 0;
    result = 0;
    line = 0;
    yvinsp(session, products.c_str(), &line, &result, &listed, nullptr, sequencer->product_search, nullptr);
    // The start goes on without the products; an installation that needs them is refused later,
    // naming the file and where its reading stopped.
    sequencer->products_unread = result != 1;
    sequencer->products_line = line;
    yvsdvi(context, record->global);
}

// Step 9 of the start: the mode and the list of the run.
int32_t decide_run(yvsqrecord *sequencer, int32_t *mode, char **list)
{
    yvinsession *session = &sequencer->session;
    yvmmctx *context = session->context;
    yvinrecord *record = session->record;
    *mode = 2;
    if (yvtxsm(sequencer->action_switch, "/install", 20)) {
        *mode = 0;
        // A damaged product file would install whatever part of it was read, or nothing, and
        // call that a success.
        std::string file = std::string(yvsdgos() ? yvsdgos() : "nt") + ".prd";
        if (sequencer->products_unread) {
            record_error(sequencer, message(sequencer, 2642) + " ",
                         file + "(" + std::to_string(sequencer->products_line) + "): " + message(sequencer, 2201));
            return 1;
        }
        if (!sequencer->install_list) {
            std::string names = product_names(sequencer, record->product, 1);
            if (names.empty()) {
                record_error(sequencer, message(sequencer, 2642) + " ", file + ": " + message(sequencer, 2644));
                return 1;
            }
            sequencer->install_list = block(names);
        }
        char **names = nullptr;
        uint16_t count = 0;
        if (yvtxsa(sequencer->install_list, ',', &count, &names, 1) && names) {
            for (uint16_t i = 0; i < count; ++i)
                if (!yvnslu(context, record->product, yvvrmk(context, record->product, names[i]))) {
                    record_error(sequencer, message(sequencer, 2644) + " ", names[i]);
                    yvtxfsa(names, count);
                    return 1;
                }
            yvtxfsa(names, count);
        }
        *list = block(sequencer->install_list);
        return 0;
    }
    if (yvtxsm(sequencer->action_switch, "/deinstall", 20)) {
        *mode = 1;
        *list = sequencer->deinstall_list ? block(sequencer->deinstall_list) : nullptr;
        return 0;
    }
    yvvl bootstrap = global_value(sequencer, "bootstrap");
    if (!(yvvltp(bootstrap) == YVVL_BOOLEAN && yvblit(context, uintptr_t(yvvlgd(context, bootstrap)))))
        return 0;
    yvnsds(context, record->product, [](yvmmctx *c, void *v) { yvsgds(c, v); }, destroy_model_value);
    record->product = yvnsmk(context, record->global, 683);
    std::string products = session->product_home && *session->product_home ? session->product_home
                                                                             : working_directory();
    int32_t line = 0, result = 0, listed = 0;
    yvinsp(session, products.c_str(), &line, &result, &listed, nullptr, sequencer->product_search, nullptr);
    if (result != 1)
        return 1;
    yvvl selected_products = global_value(sequencer, "selected_products");
    yvvl selected_registries = global_value(sequencer, "selected_registries");
    yvvl chosen;
    if (selected_products || !selected_registries) {
        yvinsav(context, record, record->global, "user_action", "install");
        *mode = 0;
        chosen = selected_products;
    } else {
        yvinsav(context, record, record->global, "user_action", "deinstall");
        if (yvnsspace *space = registrations_of_mode(sequencer))
            yvnsbn(context, space, yvvrmk(context, space, "selected_registries"),
                   yvvlcp(context, space, selected_registries));
        *mode = 1;
        chosen = selected_registries;
    }
    std::string names;
    if (yvvltp(chosen) == YVVL_LIST) {
        for (void *cell = yvvlgd(context, chosen); cell && !yvlsmt(context, cell); cell = yvlscd(context, cell)) {
            char text[2100] = "";
            yvvl element = yvlsca(context, cell);
            if (yvvltp(element) == YVVL_STRING)
                yvtxcp(text, yvsgrd(context, yvvlgd(context, element)), sizeof text - 1);
            else if (yvvltp(element) == YVVL_PRODUCT)
                yvtxcp(text, yvsgrd(context, yvpdgn(context, element)), sizeof text - 1);
            else if (yvvltp(element) == YVVL_REGISTRY)
                yvtxcp(text, yvsgrd(context, yvrdgn(context, element)), sizeof text - 1);
            names += (names.empty() ? "" : ",") + std::string(text);
        }
    }
    *list = block(names);
    return 0;
}

}  // namespace

namespace vantrel {

std::string message(yvsqrecord *sequencer, uint32_t number)
{
    char *text = nullptr;
    std::string result;
    if (sequencer && sequencer->session.messages &&
        yvnlgst(static_cast<yvnlhandle *>(sequencer->session.messages), number, &text) == 0 && text)
        result = text;
    else
        result = "Message " + std::to_string(number) + " of the installer";
    yvsdfm(text);
    return result;
}

char *block(const std::string &text) { return yvtxds(text.c_str()); }

// A tail that no script call completed with its position reaches the person as its text: the
// marker is only the scripts' note that a position is still to be put in front.
static std::string without_tail(const std::string &text)
{
    return text.size() >= 5 && strncasecmp(text.c_str(), "TAIL ", 5) == 0 ? text.substr(5) : text;
}

void record_error(yvsqrecord *sequencer, const std::string &main, const std::string &detail)
{
    sequencer->error_flag = 1;
    free_text(sequencer->error_message);
    free_text(sequencer->error_detail);
    if (!main.empty())
        sequencer->error_message = block(without_tail(main));
    if (!detail.empty())
        sequencer->error_detail = block(without_tail(detail));
    // The bridge's record of an impossible silent dialog belongs to this error.
    sequencer->silent_impossible = 0;
}

void record_error(yvsqrecord *sequencer, uint32_t main, uint32_t detail)
{
    record_error(sequencer, main ? message(sequencer, main) : "", detail ? message(sequencer, detail) : "");
}

char *error_text(yvsqrecord *sequencer)
{
    std::string text = std::string(sequencer->error_message ? sequencer->error_message : "") +
                       (sequencer->error_detail ? sequencer->error_detail : "");
    return block(text);
}

yvnsspace *registrations_of_mode(yvsqrecord *sequencer)
{
    yvinrecord *record = sequencer->session.record;
    switch (sequencer->installation_mode) {
    case 0:
    case 1: return record->local_mode;
    case 2:
    case 3: return record->configuration_mode;
    case 4: return record->shared_mode;
    default: return nullptr;
    }
}

std::string product_names(yvsqrecord *sequencer, yvnsspace *space, int32_t all)
{
    yvmmctx *context = sequencer->session.context;
    std::string names;
    for (void *entry = yvuppl(&sequencer->session, space, all); entry; entry = yvupgs(entry)) {
        yvvl owner = yvupgo(entry);
        const char *name = yvvltp(owner) == YVVL_PRODUCT ? yvsgrd(context, yvpdgn(context, owner)) : nullptr;
        if (name)
            names += (names.empty() ? "" : ",") + std::string(name);
    }
    return names;
}

}  // namespace vantrel

extern "C" {

yvsqrecord *vantrel_sequencer_of(yvinsession *session)
{
    return session ? static_cast<yvsqrecord *>(session->controller) : nullptr;
}

int32_t yvsqin(void *dialog_context, const char *program_path, const char *language, yvsqrecord **out,
               char **error)
{
    *error = nullptr;
    *out = nullptr;
    std::string initial = working_directory();
    if (!program_path || !*program_path || std::strlen(program_path) > 259) {
        *error = block("OS Failure:Unable to Get Location of Installer Executable");
        return -1;
    }
    // A language text longer than the record's field is refused, never cut or copied past it.
    if (language && std::strlen(language) > 256) {
        *error = block("NLS Failure:The language specification is longer than 256 characters");
        return -1;
    }
    std::string directory = program_path;
    size_t slash = directory.find_last_of("/\\");
    directory = slash == std::string::npos ? "." : directory.substr(0, slash == 0 ? 1 : slash);
    if (chdir(directory.c_str()) != 0) {
        *error = block("OS Failure:Unable to Set Current Working Directory");
        return -1;
    }
    auto *sequencer = static_cast<yvsqrecord *>(std::calloc(1, sizeof(yvsqrecord)));
    if (!sequencer) {
        *error = block("Memory Failure:Memory Allocation of the Sequencer Failed");
        return 5;
    }
    copy_text(sequencer->language_specification, sizeof sequencer->language_specification, language ? language : "");
    std::string failure;
    if (int32_t status = make_message_state(sequencer, failure)) {
        *error = block(failure);
        std::free(sequencer);
        return status;
    }
    yvmmctx *context = yvmmst();
    if (!context) {
        *error = block(message(sequencer, 140));
        end_message_state(sequencer);
        std::free(sequencer);
        return 29;
    }
    yvinsession *session = &sequencer->session;
    session->context = context;
    session->controller = sequencer;
    sequencer->installation_mode = 0;
    if (!read_home("QUENDAL_HOME", sequencer->home_directory) ||
        !read_home("SHARED_QUENDAL_HOME", sequencer->shared_home_directory)) {
        *error = block("OS Failure:A home directory is longer than 259 characters");
        if (chdir(initial.c_str()) != 0)
            std::fprintf(stderr, "vantrel: cannot return to %s\n", initial.c_str());
        yvmmds(context);
        end_message_state(sequencer);
        std::free(sequencer);
        return -1;
    }
    std::string here = working_directory();
    copy_text(sequencer->installer_directory, 260, here);
    copy_text(sequencer->home_base, 260, here);
    copy_text(sequencer->default_directory, 260, here);
    copy_text(sequencer->platform_name, sizeof sequencer->platform_name, "win32");
    char *kilo = nullptr, *mega = nullptr;
    yvnlhandle *messages = static_cast<yvnlhandle *>(session->messages);
    if (yvnlgst(messages, 5141, &kilo) == 0 && yvnlgst(messages, 5142, &mega) == 0 && kilo && mega) {
        copy_text(sequencer->kilobyte_letter, sizeof sequencer->kilobyte_letter, kilo);
        copy_text(sequencer->megabyte_letter, sizeof sequencer->megabyte_letter, mega);
    } else {
        copy_text(sequencer->kilobyte_letter, sizeof sequencer->kilobyte_letter, "K");
        copy_text(sequencer->megabyte_letter, sizeof sequencer->megabyte_letter, "M");
    }
    yvsdfm(kilo);
    yvsdfm(mega);
    session->k_suffix = sequencer->kilobyte_letter;
    session->m_suffix = sequencer->megabyte_letter;
    copy_text(sequencer->initial_directory, 260, initial);
    // Without a catalogue the scripts run on; their nls lookups keep the default texts.
    yvrcin(session);
    session->dialogs = dialog_context;
    copy_text(session->home, sizeof session->home, sequencer->home_directory);
    copy_text(session->shared_home, sizeof session->shared_home, sequencer->shared_home_directory);
    copy_text(session->session_directory, sizeof session->session_directory, here);
    copy_text(session->language, sizeof session->language, sequencer->language_specification);
    if (yvininit(session, builtin_table) != 0) {
        *error = block(message(sequencer, 286));
        end_message_state(sequencer);
        yvrcds(session);
        yvmmds(context);
        std::free(sequencer);
        return 29;
    }
    yvinsc(context, session->record, session->record->installer_home);
    *out = sequencer;
    return 0;
}

int32_t yvsqsi(yvsqrecord *sequencer, int32_t argc, char **argv, yvsq_language_callback callback, int32_t *mode,
               char **list, char **error)
{
    *list = nullptr;
    *error = nullptr;
    *mode = 2;
    if (parse_command_line(sequencer, argc, argv) != 0) {
        *error = error_text(sequencer);
        return -1;
    }
    yvinsession *session = &sequencer->session;
    yvmmctx *context = session->context;
    yvinrecord *record = session->record;
    session->silent = uint32_t(sequencer->silent);
    session->attended = uint32_t(sequencer->attended);
    if (sequencer->response_source)
        copy_text(session->response_source, 260, sequencer->response_source);
    if (sequencer->response_destination)
        copy_text(session->response_destination, 260, sequencer->response_destination);
    copy_text(session->default_response_source, 260, session->response_source);
    copy_text(session->default_response_destination, 260, session->response_destination);
    session->recording = uint32_t(sequencer->recording);
    define_variables(sequencer);
    yvumpr(session, 2, nullptr, nullptr);
    yvinsj(context, record, uint32_t(sequencer->installation_mode));
    yvinsbv(context, record, record->global, "verbose", sequencer->verbose);
    yvinsav(context, record, record->global, "user_action", "setup");
    char abbreviation[16] = "";
    yvnlghs(abbreviation);
    copy_text(sequencer->language_abbreviation, sizeof sequencer->language_abbreviation, abbreviation);
    for (;;) {
        set_text_variable(sequencer, "nls_abbreviation", sequencer->language_abbreviation);
        yvvl outcome = run_phase_script(sequencer, kStartup);
        int32_t status = check_startup(sequencer, outcome);
        release_outcome(sequencer, outcome);
        if (status != 0) {
            yvumprr(session);
            return 1;
        }
        if (sequencer->result_code != -1)
            break;
        sequencer->result_code = 0;
        char next[16] = "";
        yvnlgab(sequencer->language_specification, next, 5);
        copy_text(sequencer->language_abbreviation, sizeof sequencer->language_abbreviation, next);
        void *dialogs = callback ? callback(session->dialogs, sequencer->language_abbreviation) : nullptr;
        session->dialogs = dialogs;
        if (!dialogs || yvsqcl(sequencer) != 0) {
            yvumprr(session);
            return 29;
        }
    }
    load_registrations_and_products(sequencer);
    int32_t result = decide_run(sequencer, mode, list);
    yvumprr(session);
    return result;
}

int32_t yvsqip(yvsqrecord *sequencer, const char *products, int32_t mode, char **error)
{
    *error = nullptr;
    sequencer->error_flag = 0;
    free_text(sequencer->error_detail);
    if (mode == 1)
        return 29;
    int32_t result = run_install(sequencer, products, mode);
    if (result != 0)
        *error = error_text(sequencer);
    return result;
}

int32_t yvsqdp(yvsqrecord *sequencer, const char *registrations, int32_t mode, char **error)
{
    *error = nullptr;
    sequencer->error_flag = 0;
    free_text(sequencer->error_detail);
    if (mode == 0)
        return 29;
    int32_t result = run_deinstall(sequencer, registrations, mode);
    if (result != 0)
        *error = error_text(sequencer);
    return result;
}

int32_t yvsqpxt(yvsqrecord *sequencer, int32_t *result_code)
{
    *result_code = sequencer->result_code;
    if (sequencer->result_file) {
        std::string path = sequencer->result_file;
        char local[1024];
        if (sys_drive_resolve(path.c_str(), local, sizeof local) >= 0)
            path = local;
        // A result file that cannot be written is said, so the caller never reads an old line.
        std::FILE *file = std::fopen(path.c_str(), "a");
        if (!file) {
            std::string text = message(sequencer, 164) + " " + sequencer->result_file;
            yvumer(&sequencer->session, text.c_str());
            std::fprintf(stderr, "%s\n", text.c_str());
            return 29;
        }
        // The detail names the file or value the failure is about: it goes with the message.
        std::string line = sequencer->error_flag ? std::string(sequencer->error_message ? sequencer->error_message : "") +
                                                       (sequencer->error_detail ? sequencer->error_detail : "")
                                                 : "Success.";
        std::fprintf(file, "%s\n", line.c_str());
        std::fclose(file);
    }
    if (sequencer->error_flag)
        return 0;
    yvvl outcome = run_phase_script(sequencer, kShutdown);
    int32_t status = check_outcome(sequencer, outcome);
    release_outcome(sequencer, outcome);
    return status;
}

int32_t yvsqds(yvsqrecord *sequencer)
{
    if (!sequencer)
        return 0;
    yvmmctx *context = sequencer->session.context;
    if (context && context->state == 1)
        return 5;
    end_sequence(sequencer);
    release_listed(sequencer);
    if (yvinrecord *record = sequencer->session.record) {
        // The model's values in the record's namespaces go with the model's destroyer.
        for (yvnsspace **space : {&record->product, &record->local_mode, &record->configuration_mode,
                                  &record->shared_mode})
            if (*space) {
                yvnsds(context, *space, [](yvmmctx *c, void *v) { yvsgds(c, v); }, destroy_model_value);
                *space = nullptr;
            }
    }
    yvinds(context, sequencer->session.record);
    yvmmds(context);
    end_message_state(sequencer);
    yvrcds(&sequencer->session);
    if (chdir(sequencer->initial_directory) != 0)
        std::fprintf(stderr, "vantrel: cannot return to %s\n", sequencer->initial_directory);
    yvsdcu();
    destroy_record(sequencer);
    return 0;
}

int32_t yvsqcl(yvsqrecord *sequencer)
{
    end_message_state(sequencer);
    std::string failure;
    if (make_message_state(sequencer, failure) != 0) {
        record_error(sequencer, "", failure);
        return 1;
    }
    return 0;
}

int32_t yvsqspl(yvsqrecord *sequencer, const char *path)
{
    if (!path)
        return 1;
    std::string directory = path;
    size_t slash = directory.find_last_of("/\\");
    directory = slash == std::string::npos ? "." : directory.substr(0, slash);
    int32_t line = 0, result = 0, listed = 0;
    yvinsp(&sequencer->session, directory.c_str(), &line, &result, &listed, nullptr, sequencer->product_search,
           nullptr);
    // A folder without a product file loads nothing: the model then leaves no products home.
    const char *home = sequencer->session.product_home;
    return result == 1 && home && *home ? 0 : 1;
}

void yvsqsls(yvsqrecord *sequencer, int32_t logging, int32_t verbose)
{
    yvinrecord *record = sequencer->session.record;
    if (logging)
        yvlgbl(sequencer->session.context, record);
    else
        yvlgel(sequencer->session.context, record);
    sequencer->logging = logging != 0;
    sequencer->verbose = verbose;
    yvinsbv(sequencer->session.context, record, record->global, "verbose", verbose);
}

void *yvsqgap(yvsqrecord *sequencer, const char *list_file)
{
    yvinsession *session = &sequencer->session;
    yvmmctx *context = session->context;
    if (!list_file)
        return yvuppl(session, session->record->product, 0);
    char drive[260], directory[260], name[260], extension[260];
    std::vector<char> path(list_file, list_file + strnlen(list_file, 259) + 1);
    path.back() = '\0';
    yvsdpt(path.data());
    yvsdup(path.data(), drive, directory, name, extension);
    char file[1100];
    if (!extension[0])
        yvsdcm(file, "", path.data(), yvsdgos() ? yvsdgos() : "nt", "prd");
    else
        yvsdcm(file, drive, directory, name, extension);
    // The entries refer to the products read: they stay until the next list or the end.
    release_listed(sequencer);
    yvnsspace *scratch = yvnsmk(context, session->record->global, 683);
    int32_t line = 0;
    if (!scratch || yvindp(session, scratch, file, &line) != 1) {
        if (scratch)
            yvnsds(context, scratch, [](yvmmctx *c, void *v) { yvsgds(c, v); }, destroy_model_value);
        return nullptr;
    }
    sequencer->listed = scratch;
    return yvuppl(session, scratch, 0);
}

void *yvsqgip(yvsqrecord *sequencer, const char *list_file)
{
    yvinsession *session = &sequencer->session;
    yvnsspace *space = registrations_of_mode(sequencer);
    if (list_file) {
        (void)list_file;
        return nullptr;
    }
    return space ? yvuprl(session, space, 0) : nullptr;
}

uint32_t yvsqugvs(yvsqrecord *sequencer) { return sequencer->space_counter; }

const char *yvsqugpl(yvsqrecord *sequencer)
{
    if (sequencer->session.product_home && *sequencer->session.product_home)
        return sequencer->session.product_home;
    return sequencer->products_directory;
}

const char *yvsqugoh(yvsqrecord *sequencer) { return sequencer->home_directory; }

int32_t yvsquri(yvsqrecord *sequencer)
{
    // the program items of every registration of the run's mode, made again after a change
    return sequencer ? yvimrif(sequencer->session.context, sequencer->session.record) : 0;
}

int32_t yvsqgcn(void *, char **company) { return yvsalc(company); }

int32_t yvsqasp(yvsqrecord *sequencer, uint32_t *space)
{
    *space = sequencer->space_counter;
    return 0;
}

int32_t yvsqcla(void *, char **abbreviation)
{
    char buffer[64] = "";
    char *message_text = nullptr;
    *abbreviation = nullptr;
    if (yvccgcla(buffer, &message_text) != 0 || !buffer[0]) {
        yvsdfm(message_text);
        return 29;
    }
    yvsdfm(message_text);
    yvtxlc(buffer, sizeof buffer);
    *abbreviation = block(buffer);
    return 0;
}

const char *yvsqgos(void) { return yvsdgos(); }

int32_t yvsqsrv(const char *root, const char *key, const char *name, const char *text)
{
    return yvsdtssv(root, key, name, text);
}

int32_t yvsqps(yvsqrecord *sequencer) { return yvinpsh(&sequencer->session); }

int32_t yvsqevs(yvsqrecord *sequencer, const char *text)
{
    release_outcome(sequencer, evaluate_text(sequencer, text));
    return 0;
}

}  // extern "C"
